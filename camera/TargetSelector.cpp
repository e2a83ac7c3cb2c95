/*
 * Start looks up both components once, and Tick turns a click into at most one follow-target call
 * on the strategy camera.
 */
#include "camera/TargetSelector.h"

#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/ui.h"

void TargetSelector::Start() {
    cam = GetComponent<StrategyCamera>();
    camera = GetComponent<engine::Camera>();
    if (!cam || !camera)
        engine::Log::Error(
            "TargetSelector on \"{}\": needs a StrategyCamera and a Camera on "
            "the same object",
            object().path());
}

void TargetSelector::Tick() {
    // If Start found either component missing, this check keeps every click from reaching a null
    // reference.
    if (!engine::Input::GetMouseButtonDown(0) || !cam || !camera) return;
    engine::Vector2 pointer = engine::Input::mousePosition();
    if (engine::PointerOverWidget(pointer)) return;
    engine::Ray ray = camera->ScreenPointToRay(pointer);
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit)) return;
    engine::Rigidbody* body = hit.rigidbody();
    // A tag set only on a child collider of a body is not seen, because the body's object is
    // compared.
    engine::SceneObject& picked = body ? body->object() : *hit.object();
    if (picked.CompareTag(targetsTag))
        cam->SetFollowTarget(&picked.transform());
    else
        cam->ClearFollowTarget();
}
