// Keys that leave a scene: the back key (Escape, which is also Android's back button, or the
// virtual button "Cancel"), the gamepad's B button and Android's menu key. Each component
// checks its keys every frame and acts in the frame one of them goes down.
//
//   class        keys                                   does
//   CSBTTVTVTV   Escape, "Cancel"                       loads NewLevel at once
//   CSDPDPDP     Escape, "Cancel", "joystick button 1"  loads NewLevel behind "LoadScreen"
//   MenuAMA      Menu                                   loads NewLevel at once
//   APQ          Escape, "Cancel", "joystick button 1"  quits the game
//   CSBTBTBT     Escape, "Cancel"                       a click sound, NewLevel 0.2 s later
#pragma once

#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"

enum class LeaveKeys {
    Back,        // Escape or "Cancel"
    BackOrPadB,  // Escape, "Cancel" or "joystick button 1"
    Menu,        // the Menu key only
};
// Whether one of the keys went down this frame.
bool LeaveKeyDown(LeaveKeys keys);

enum class LeaveAction {
    Load,                    // a plain load of NewLevel
    LoadBehindLoadingScreen  // the loading-screen service puts up "LoadScreen" first
};
// Does `action` with the scene `scene`.
void LeaveTo(LeaveAction action, const std::string& scene);

struct LeaveKeyClass {
    LeaveKeys keys;
    LeaveAction action;
};

// What the leave keys share: of those alive at once (a level added beside the menu scene
// that opened it brings its own), one press leaves once, by the key enabled first (the
// host scene's); the others hear it and do nothing.
class LeaveKeyBase : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

  protected:
    // Whether this key is the first one alive whose keys went down this frame.
    bool ActsOnThisPress() const;
    virtual LeaveKeys keys() const = 0;
};

template <const LeaveKeyClass& K>
class LeaveKey : public LeaveKeyBase {
  public:
    std::string NewLevel = "levelMenuB";

    void Tick() override {
        if (LeaveKeyDown(K.keys) && ActsOnThisPress()) LeaveTo(K.action, NewLevel);
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Field("NewLevel", &LeaveKey::NewLevel, "Scene to load");
    }

  private:
    LeaveKeys keys() const override { return K.keys; }
};

inline constexpr LeaveKeyClass kCSBTTVTVTV{LeaveKeys::Back, LeaveAction::Load};
inline constexpr LeaveKeyClass kCSDPDPDP{LeaveKeys::BackOrPadB,
                                         LeaveAction::LoadBehindLoadingScreen};
inline constexpr LeaveKeyClass kMenuAMA{LeaveKeys::Menu, LeaveAction::Load};

class CSBTTVTVTV final : public LeaveKey<kCSBTTVTVTV> {};
class CSDPDPDP final : public LeaveKey<kCSDPDPDP> {};
class MenuAMA final : public LeaveKey<kMenuAMA> {};

// The back key of a menu: quits the game.
class APQ final : public engine::Component {
  public:
    void Tick() override;
    static void Reflect(engine::TypeBuilder<APQ>&) {}
};

// The back key with a sound: each press plays `new2` once on `new1` and loads NewLevel (as
// it is then) 0.2 s of game time later. Two quick presses play twice; the first wait to end
// loads.
class CSBTBTBT final : public engine::Component {
  public:
    static constexpr float kDelaySeconds = 0.2f;

    std::string NewLevel = "levelMenuB";
    engine::Ref<engine::AudioSource> new1;  // plays the key-press sound
    engine::AudioClipRef new2;              // the key-press sound

    void Start() override;
    void Tick() override;
    static void Reflect(engine::TypeBuilder<CSBTBTBT>& t);

  private:
    engine::Routine DoChangeScene(float delay);
};
