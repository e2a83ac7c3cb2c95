// The pause control: toggles the game's paused state when a pause key or pad button goes
// down, or when its on-screen button calls TogglePause. The state itself, the time scale
// and the pause event belong to the pause manager package (PauseManager), so the pause
// menu and every other listener see the changes made here.
#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/ui.h"
#include "packages/pause_manager/PauseManager.h"

class SumPause2 : public engine::Component {
  public:
    // ----- class-wide
    // The paused state (the pause manager's): reading gives it; writing logs
    // "Pause status set to True" / "False" and sets the time scale, every time.
    static bool Status() { return PauseManager::Status(); }
    static void SetStatus(bool paused) { PauseManager::SetStatus(paused); }
    // The pause event: handlers get the new paused flag at each change.
    static int SubscribePauseEvent(PauseAction handler) {
        return PauseManager::Subscribe(std::move(handler));
    }
    static void UnsubscribePauseEvent(int id) { PauseManager::Unsubscribe(id); }
    static inline engine::Ref<SumPause2> instance;  // free for the game to use; unused here

    // ----- scene fields
    bool useEvent = false;
    // While true the pause inputs are polled every frame: the P key and the pad's
    // "joystick button 8", "joystick button 10" and "joystick button 11".
    bool detectEscapeKey = true;
    // Pictures the control's Image shows while paused and while running (content paths;
    // empty leaves the picture alone).
    std::string pausedSprite, playingSprite;
    engine::Ref<engine::Image> image;  // the Image on this object, fetched when it wakes

    // Pauses a running game, resumes a paused one (the on-screen button calls it).
    void TogglePause();

    void Init() override;
    // While enabled, the app going to the background (a phone call, the home button)
    // pauses the level; back in front it stays paused with the pause menu up.
    void OnEnable() override;
    void OnDisable() override;
    // Every scene with a pause control starts running, whatever the last scene left.
    void Start() override;
    void Tick() override;

    static void Reflect(engine::TypeBuilder<SumPause2>& t);

  private:
    void ShowState(bool paused);

    int subscription_ = 0;
    int focusHandler_ = 0;
};
