/*
 * Keeps one respawn pose and acts on the zones the vehicle enters. The pose begins as the
 * vehicle's own placement, each checkpoint overwrites it, and a death reads it back. A goal leaves
 * the pose alone and schedules nextLevel, which steps the class-wide index and loads that scene.
 */
#include "level/respawn.h"

#include "engine/animation.h"
#include "engine/dump.h"
#include "engine/scenes.h"

using engine::Vector3;

void respawn::Reflect(engine::TypeBuilder<respawn>& t) {
    // This name must match the string ReachGoal gives to Invoke.
    t.Method("nextLevel", &respawn::nextLevel);
}

void respawn::Start() {
    startPos = transform().position();
    startRot = transform().rotation();
}

void respawn::OnTriggerEnter(engine::Collider& other) {
    engine::SceneObject& zone = other.object();
    if (zone.CompareTag("death"))
        Die();
    else if (zone.CompareTag("checkpoint"))
        TakeCheckpoint(zone);
    else if (zone.CompareTag("goal"))
        ReachGoal(zone);
}

void respawn::Die() {
    transform().SetPosition(startPos);
    transform().SetRotation(startRot);
    PlayAnimation("LOSE00");
    // Moving the body does not stop it: without this it would leave the respawn pose with the
    // speed and spin it died with.
    if (engine::Rigidbody* body = GetComponent<engine::Rigidbody>()) {
        body->SetVelocity(Vector3::Zero());
        body->SetAngularVelocity(Vector3::Zero());
    }
}

void respawn::TakeCheckpoint(engine::SceneObject& checkpoint) {
    // The pose is copied out before the checkpoint is destroyed.
    startPos = checkpoint.transform().position();
    startRot = checkpoint.transform().rotation();
    engine::Destroy(checkpoint);
}

void respawn::ReachGoal(engine::SceneObject& goal) {
    engine::Destroy(goal);
    PlayAnimation("WIN00");
    Invoke("nextLevel", kGoalDelaySeconds);
}

void respawn::PlayAnimation(const char* state) {
    // From the start, on the first layer that has the state. A vehicle without an Animator
    // respawns and finishes all the same, with one line the first time.
    if (engine::Animator* animator = GetComponent<engine::Animator>()) {
        animator->Play(state, -1, 0);
    } else if (!saidNoAnimator_) {
        saidNoAnimator_ = true;
        engine::Log::Error("respawn on \"{}\": no Animator, so no {} animation", object().name(),
                           state);
    }
}

void respawn::nextLevel() {
    levelMenuMo += 1;
    // From 1 the sum is 2, which wraps to 0. The target follows this counter, not the scene now
    // active.
    if (levelMenuMo > 1) levelMenuMo = 0;
    engine::SceneManager::LoadScene(levelMenuMo);
}

void respawn::DumpState(engine::DumpWriter& out) const {
    out.Set("levelMenuMo", levelMenuMo);
    out.Set("startPos", {startPos.x, startPos.y, startPos.z});
    out.Set("startRot", {startRot.x, startRot.y, startRot.z, startRot.w});
}
