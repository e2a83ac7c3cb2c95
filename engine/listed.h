// Components the engine keeps in lists of their kind while they are switched on (cameras,
// mesh renderers, labels, lights, listeners), so that finding them each frame does not
// walk the whole scene. Lists are in the order the components were switched on; joining
// and leaving cost the same whatever the list's length.
#pragma once

#include "engine/scene.h"

namespace engine {

class MediaSystem;

template <class T>
class ListedComponent : public Component {
  public:
    // A type that overrides these calls them first.
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class MediaSystem;
    // Its place in the list while switched on, so leaving it costs the same in a scene of
    // a hundred thousand (closing one is linear).
    size_t liveSlot_ = static_cast<size_t>(-1);
};

}  // namespace engine
