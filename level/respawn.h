// Checkpoints, death zones and the goal: the rule on the player's vehicle (the object with
// its rigid body, its animator and the collider that meets the zones).
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"

class respawn final : public engine::Component {
  public:
    // Scene changes made by the goals so far, 0 or 1: also the build index the next goal
    // leaves for (1, 0, 1, ...). One value for the whole run; scene loads keep it.
    static inline int32_t levelMenuMo = 0;

    static constexpr float kGoalDelaySeconds = 2;  // game time from the goal to the load

    void Start() override;
    // By the tag of the zone's object: "death" puts the vehicle back on the respawn pose,
    // stopped; "checkpoint" makes the zone's pose the respawn pose and removes the zone;
    // "goal" removes the goal, plays "WIN00" and loads the next scene 2 s later.
    void OnTriggerEnter(engine::Collider& other) override;
    void DumpState(engine::DumpWriter& out) const override;

    static void Reflect(engine::TypeBuilder<respawn>& t);

  private:
    void Die();
    void TakeCheckpoint(engine::SceneObject& checkpoint);
    void ReachGoal(engine::SceneObject& goal);
    void PlayAnimation(const char* state);
    // Run by name, 2 s after a goal.
    void nextLevel();

    engine::Vector3 startPos;      // world position of the respawn pose
    engine::Quaternion startRot;   // world rotation of the respawn pose
    bool saidNoAnimator_ = false;  // the missing Animator's line was logged
};
