// Key switches: three objects set to fixed states when the F key or "joystick button 9"
// is released. No toggle: each release sets the same states again.
#pragma once

#include <optional>

#include "engine/input.h"
#include "engine/reflect.h"
#include "engine/scene.h"

// Active flags of the three objects, in the order they are switched.
struct SwitchStates {
    bool textO, Sound, S2;
};

struct KeySwitchClass {
    std::optional<SwitchStates> onStart;  // none: Start leaves the objects alone
    SwitchStates onRelease;
};

template <const KeySwitchClass& K>
class KeySwitch : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> textO, Sound, S2;

    void Start() override {
        if (K.onStart) Apply(*K.onStart);
    }
    void Tick() override {
        // Released this frame; both keys at once switch once.
        if (engine::Input::GetKeyUp("f") || engine::Input::GetKeyUp("joystick button 9"))
            Apply(K.onRelease);
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Field("textO", &KeySwitch::textO).Required();
        t.Field("Sound", &KeySwitch::Sound).Required();
        t.Field("S2", &KeySwitch::S2).Required();
    }

  private:
    void Apply(const SwitchStates& s) {
        textO->SetActive(s.textO);
        Sound->SetActive(s.Sound);
        S2->SetActive(s.S2);
    }
};

inline constexpr KeySwitchClass kEBFPS{SwitchStates{false, true, false}, {true, false, true}};
inline constexpr KeySwitchClass kEBFPS2{std::nullopt, {false, true, false}};

class EBFPS final : public KeySwitch<kEBFPS> {};
class EBFPS2 final : public KeySwitch<kEBFPS2> {};
