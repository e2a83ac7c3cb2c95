// The keyboard car's engine and skid sound.
#include "vehicle/SoundController.h"

#include <cmath>

#include "engine/log.h"
#include "engine/math.h"

void SoundController::Reflect(engine::TypeBuilder<SoundController>& t) {
    t.Field("engine", &SoundController::engine, "Engine loop");
    t.Field("skid", &SoundController::skid, "Tyre-skid loop");
}

void SoundController::Start() {
    // Siblings have different names, so a path reaches each: "audio" is the engine's (made
    // first), "audio skid" the tyres'.
    engineSource = CreateAudioSource(engine, "audio");
    skidSource = CreateAudioSource(skid, "audio skid");
    car = GetComponent<CarController>();
    drivetrain = GetComponent<Drivetrain>();
    // Only logged: the emitters exist by now, but Tick returns early without both components, so
    // they stay at volume 0.
    if (!car || !drivetrain)
        engine::Log::Error("SoundController on \"{}\": needs a CarController and a Drivetrain",
                           object().path());
    if (!engine || !skid)
        engine::Log::Error("SoundController on \"{}\": needs both the engine and skid clips",
                           object().path());
}

engine::Ref<engine::AudioSource> SoundController::CreateAudioSource(
    const engine::AudioClipRef& clip, const char* name) {
    engine::SceneObject& holder = engine::CreateObject(name, &transform());
    holder.transform().SetLocalPosition(engine::Vector3::Zero());
    holder.transform().SetLocalRotation(engine::Quaternion::Identity());
    auto& source = holder.AddComponent<engine::AudioSource>();
    source.clip = clip;
    source.loop = true;
    source.volume = 0;
    // Started once and left looping; Tick changes only pitch and volume, so the loops never
    // restart.
    source.Play();
    return source;
}

void SoundController::Tick() {
    if (!car || !drivetrain) return;
    if (engineSource) {
        // The fallback of 1 avoids dividing by zero. Pitch runs from 0.5 at 0 rpm to 1.8 at
        // maxRPM, and volume from 0.4 at throttle 0 to 1 at throttle 1.
        float top = drivetrain->maxRPM > 0 ? drivetrain->maxRPM : 1.0f;
        engineSource->pitch = drivetrain->rpm * 1.3f / top + 0.5f;
        engineSource->volume = drivetrain->throttle * 0.6f + 0.4f;
    }
    // Slip up to 2.5 m/s is silent, 5 m/s gives volume 0.5, and 7.5 m/s or more is full volume.
    if (skidSource) skidSource->volume = engine::Clamp01(std::fabs(car->slipVelo()) * 0.2f - 0.5f);
}
