/*
 * Hands the scene's target and sight mask to the follow camera at start.
 */
#include "camera/FollowTarget.h"

#include "camera/SmoothCameraFollow.h"
#include "engine/reflect.h"

void FollowTarget::Reflect(engine::TypeBuilder<FollowTarget>& t) {
    t.Field("target", &FollowTarget::target, "Object the follow cameras follow")
        .Field("lineOfSightMask", &FollowTarget::lineOfSightMask,
               "Layers that block the camera's view and pull it in");
}

void FollowTarget::Start() {
    // Set even when this object has no SmoothCameraFollow, since the target is shared by the
    // class.
    SmoothCameraFollow::SetTarget(target.get());
    if (auto* camera = object().GetComponent<SmoothCameraFollow>())
        camera->SetLineOfSightMask(lineOfSightMask);
}
