// Picks the strategy camera's follow target by clicking: in a frame in which the primary
// pointer button goes down, the ray of the camera on this object through the pointer is
// cast into the world (default raycast layers, no length limit). An object tagged
// `targetsTag` becomes the follow target (the body's object when the hit collider belongs
// to a body); anything else clears it; nothing hit leaves it. A press on a widget belongs
// to the widget and picks nothing.
#pragma once

#include <string>

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scene.h"
#include "packages/strategy_camera/StrategyCamera.h"

class TargetSelector final : public engine::Component {
  public:
    std::string targetsTag;  // the tag an object needs to be followed

    void Start() override;
    void Tick() override;
    static void Reflect(engine::TypeBuilder<TargetSelector>& t) {
        t.Field("targetsTag", &TargetSelector::targetsTag,
                "Tag of the objects that can be followed");
    }

  private:
    engine::Ref<StrategyCamera> cam;     // on this object, found when it starts
    engine::Ref<engine::Camera> camera;  // on this object, found when it starts
};
