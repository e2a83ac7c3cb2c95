// Engine and tyre sound of the keyboard car: two looping emitters on a child object, the
// engine's pitch from the engine speed and its volume from the throttle, the skid's volume
// from how fast the tyres slide. Set every frame.
#pragma once

#include "engine/audio.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/vehicle_physics/Drivetrain.h"
#include "vehicle/CarController.h"

class SoundController final : public engine::Component {
  public:
    static void Reflect(engine::TypeBuilder<SoundController>& t);

    engine::AudioClipRef engine;  // the engine loop
    engine::AudioClipRef skid;    // the tyre-skid loop

    // The emitters, made at start (null before).
    engine::AudioSource* engineEmitter() const { return engineSource.get(); }
    engine::AudioSource* skidEmitter() const { return skidSource.get(); }

    void Start() override;
    void Tick() override;

  private:
    // A new child object `name` at the car's origin with a source playing `clip` in a loop,
    // at volume 0 until the first frame sets it.
    engine::Ref<engine::AudioSource> CreateAudioSource(const engine::AudioClipRef& clip,
                                                       const char* name);

    engine::Ref<engine::AudioSource> engineSource;
    engine::Ref<engine::AudioSource> skidSource;
    engine::Ref<CarController> car;
    engine::Ref<Drivetrain> drivetrain;
};
