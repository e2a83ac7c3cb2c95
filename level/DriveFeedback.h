// What the player hears and sees at the level's zones: a chime and a brief "CHECKPOINT"
// sign when a checkpoint is taken, a splash and a flash that fades when a death zone puts
// the vehicle back, a fanfare at the goal. Goes on the player's vehicle beside respawn and
// reacts to the same tags; every reference may be left unset.
#pragma once

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/ui.h"

class DriveFeedback : public engine::Component {
  public:
    engine::Ref<engine::AudioSource> checkpointSound;  // played as a checkpoint is taken
    engine::Ref<engine::AudioSource> respawnSound;     // ... as a death zone is entered
    engine::Ref<engine::AudioSource> goalSound;        // ... at the goal
    engine::Ref<engine::SceneObject> sign;             // shown for signSeconds
    engine::Ref<engine::Image> flash;                  // fades out over flashSeconds
    float signSeconds = 1.2f;                          // game time
    float flashSeconds = 0.6f;                         // game time

    void Start() override;
    void Tick() override;
    void OnTriggerEnter(engine::Collider& other) override;
    static void Reflect(engine::TypeBuilder<DriveFeedback>& t);

  private:
    float signLeft_ = 0, flashLeft_ = 0;
    float flashAlpha_ = 0.85f;  // the flash image's own alpha, at its brightest
};
