/*
 * Polls the leave keys and turns a press into a scene load or a quit. Enabled LeaveKeyBase
 * components sit in one shared list; on a press each asks ActsOnThisPress, and the one it picks
 * calls LeaveTo. APQ and CSBTBTBT stay outside that list and answer their keys on their own.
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
    return false;
}

namespace {
// The leave keys receiving hooks, in the order they were enabled.
std::vector<const LeaveKeyBase*>& LiveLeaveKeys() {
    static std::vector<const LeaveKeyBase*> live;
    return live;
}
}  // namespace

void LeaveKeyBase::OnEnable() {
    LiveLeaveKeys().push_back(this);
}

void LeaveKeyBase::OnDisable() {
    // A key enabled again rejoins at the end, behind those that stayed enabled.
    std::erase(LiveLeaveKeys(), this);
}

// Walks the list in order and stops at the first entry whose keys went down, whether or not it is
// this one. With a Menu key enabled before a Back key, Escape passes over the first and the second
// acts.
bool LeaveKeyBase::ActsOnThisPress() const {
    for (const LeaveKeyBase* key : LiveLeaveKeys())
        if (LeaveKeyDown(key->keys())) return key == this;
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
    if (!new1)
        engine::Log::Error(
            "CSBTBTBT on \"{}\": new1 names no AudioSource; the back key "
            "will load without its sound",
            object().path());
}

void CSBTBTBT::Tick() {
    if (!LeaveKeyDown(LeaveKeys::Back)) return;
    if (new1) new1->PlayOneShot(new2);
    // The wait counts game time, so a press at time scale 0 loads only once time runs again.
    StartRoutine(DoChangeScene(kDelaySeconds));
}

// NewLevel is read when the wait is over, so a change made meanwhile counts.
engine::Routine CSBTBTBT::DoChangeScene(float delay) {
    co_await engine::WaitForSeconds(delay);
    LoadSceneByName(NewLevel);
}
