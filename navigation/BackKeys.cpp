/*
 * Holds the key test and the scene change that the leave-key components share. The header's
 * template pairs LeaveKeyDown with LeaveTo, APQ uses only the key test, and CSBTBTBT puts a sound
 * and a timed routine between the key and the load.
 */
#include "navigation/BackKeys.h"

#include "engine/input.h"
#include "engine/log.h"
#include "engine/scenes.h"
#include "navigation/ChangeScene.h"
#include "navigation/LevelButtons.h"

bool LeaveKeyDown(LeaveKeys keys) {
    using engine::Input::GetButtonDown;
    using engine::Input::GetKeyDown;
    switch (keys) {
        case LeaveKeys::Back:
            return GetKeyDown(engine::KeyCode::Escape) || GetButtonDown("Cancel");
        case LeaveKeys::BackOrPadB:
            return GetKeyDown(engine::KeyCode::Escape) || GetButtonDown("Cancel") ||
                   GetKeyDown("joystick button 1");
        case LeaveKeys::Menu:
            return GetKeyDown(engine::KeyCode::Menu);
    }
    // Reached only by a value outside the enumerators, which counts as no key.
    return false;
}

void LeaveTo(LeaveAction action, const std::string& scene) {
    if (action == LeaveAction::LoadBehindLoadingScreen)
        LoadLevelBehindLoadingScreen(scene);
    else
        LoadSceneByName(scene);
}

void APQ::Tick() {
    if (LeaveKeyDown(LeaveKeys::BackOrPadB)) engine::Application::Quit();
}

void CSBTBTBT::Reflect(engine::TypeBuilder<CSBTBTBT>& t) {
    t.Field("NewLevel", &CSBTBTBT::NewLevel, "Scene to load")
        .Field("new1", &CSBTBTBT::new1, "Audio source that plays the key-press sound")
        .Field("new2", &CSBTBTBT::new2, "The key-press sound");
}

void CSBTBTBT::Start() {
    // Only the source is checked here; the clip new2 is not reported when unset.
    if (!new1)
        engine::Log::Error(
            "CSBTBTBT on \"{}\": new1 names no AudioSource; the back key "
            "will load without its sound",
            object().path());
}

void CSBTBTBT::Tick() {
    if (!LeaveKeyDown(LeaveKeys::Back)) return;
    // The sound starts before the wait, so it has the delay to be heard before the scene is
    // replaced.
    if (new1) new1->PlayOneShot(new2);
    // Nothing blocks further presses during the wait: each one starts its own routine.
    StartRoutine(DoChangeScene(kDelaySeconds));
}

// NewLevel is read when the wait is over, so a change made meanwhile counts.
engine::Routine CSBTBTBT::DoChangeScene(float delay) {
    co_await engine::WaitForSeconds(delay);
    LoadSceneByName(NewLevel);
}
