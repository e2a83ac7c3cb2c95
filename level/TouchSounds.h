// Touch sounds and sounds that then remove their prop: when a collider whose object
// carries the class's tag enters, the prop's audio source is unmuted if it is muted, or
// else its clip plays from the start.
#pragma once

#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"

struct TouchSoundClass {
    const char* tag;         // of the entering collider's object, compared exactly
    bool switchOffEntering;  // the entering object is switched off first (a pickup)
    float removeAfter;       // seconds of game time until the prop goes; 0: it stays
};

template <const TouchSoundClass& K>
class TouchSound : public engine::Component {
  public:
    void Start() override { audio = GetComponent<engine::AudioSource>(); }

    void OnTriggerEnter(engine::Collider& other) override {
        engine::SceneObject& entering = other.object();
        if (!entering.CompareTag(K.tag)) return;
        if (K.switchOffEntering) entering.SetActive(false);
        // The sound is on the prop, so it is cut off when the prop goes; the earliest
        // removal asked for wins.
        if (K.removeAfter > 0) engine::Destroy(object(), K.removeAfter);
        if (audio->mute)
            audio->mute = false;  // unmuted, not restarted
        else
            audio->Play();
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>&) {}

  private:
    engine::Ref<engine::AudioSource> audio;  // the prop's own, fetched at the start
};

inline constexpr TouchSoundClass kHitTriggerSound{"Hit", false, 0};
inline constexpr TouchSoundClass kTireTriggerSound{"Pick Up", true, 0};
inline constexpr TouchSoundClass kTireTriggerSoundDestroy{"Player", false, 2.6f};
inline constexpr TouchSoundClass kTireTriggerSoundDestroy1{"Player", false, 1.0f};
inline constexpr TouchSoundClass kTireTriggerSoundDestroy2{"Player", false, 1.7f};

class HitTriggerSoundN final : public TouchSound<kHitTriggerSound> {};
class TireTriggerSoundDestroy final : public TouchSound<kTireTriggerSoundDestroy> {};
class TireTriggerSoundDestroy1 final : public TouchSound<kTireTriggerSoundDestroy1> {};
class TireTriggerSoundDestroy2 final : public TouchSound<kTireTriggerSoundDestroy2> {};

// Beside the pickup-counting car controls.
namespace VehicleControls {
class HitTriggerSound final : public TouchSound<kHitTriggerSound> {};
class TireTriggerSound final : public TouchSound<kTireTriggerSound> {};
}  // namespace VehicleControls
