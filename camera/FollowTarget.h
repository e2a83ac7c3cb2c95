// Gives the follow camera its target from the scene: when the scene starts, the class-wide
// target of SmoothCameraFollow becomes `target`, and the SmoothCameraFollow on this object
// takes `lineOfSightMask`, the layers that pull the camera in when they block its view.
#pragma once

#include "engine/layers.h"
#include "engine/scene.h"

class FollowTarget : public engine::Component {
  public:
    engine::Ref<engine::Transform> target;  // the object to follow (the player's vehicle)
    engine::LayerMask lineOfSightMask;      // none by default: the camera never pulls in

    void Start() override;
    static void Reflect(engine::TypeBuilder<FollowTarget>& t);
};
