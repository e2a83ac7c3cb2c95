// Components the engine keeps in lists of their kind while they are switched on (cameras,
// mesh renderers, labels, lights, listeners), so that finding them each frame does not
// walk the whole scene. Lists are in the order the components were switched on.
#pragma once

#include "engine/scene.h"

namespace engine {

template <class T>
class ListedComponent : public Component {
  public:
    // A type that overrides these calls them first.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
