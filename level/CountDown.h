// Level countdowns: thirteen classes with one behaviour. Each counts its start time down in
// game time, writes "Time Left:" and the whole seconds on a label every frame, and once the
// time is below zero switches `Ball` on and its other objects off, every frame from then on.
// They differ in the start time, whether a scene may store another one, and which objects
// they switch off.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/dump.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"

// The label for a remaining time: "Time Left:" and the time rounded to a whole number,
// halves to the even neighbour ("Time Left:98" for 98.5, "Time Left:0" for -0.3).
std::string TimeLeftText(float timeLeft);

// One member of the family. `switchedOff` names the object fields after `Ball`, in the
// order they are declared and switched off.
template <size_t N>
struct CountDownClass {
    float startTime;        // seconds
    bool startTimeInScene;  // whether `timeLeft` is a scene field
    std::array<const char*, N> switchedOff;
};

// A member's constants; the count of switched-off objects follows from the list.
template <size_t N>
constexpr CountDownClass<N> CountDownMember(float startTime, bool startTimeInScene,
                                            const char* const (&switchedOff)[N]) {
    CountDownClass<N> c{startTime, startTimeInScene, {}};
    for (size_t i = 0; i < N; ++i)
        c.switchedOff[i] = switchedOff[i];
    return c;
}

template <const auto& K>
class CountDownTimer : public engine::Component {
  public:
    static constexpr size_t kSwitchedOff = K.switchedOff.size();

    // Remaining time, seconds of game time; below 0 the time has run out.
    float timeLeft = K.startTime;
    engine::Ref<engine::Text> text;
    engine::Ref<engine::SceneObject> Ball;

    void Tick() override {
        timeLeft -= engine::Time::deltaTime();
        text->text = TimeLeftText(timeLeft);
        if (timeLeft < 0) SwitchTimeOutObjects();
    }

    void DumpState(engine::DumpWriter& out) const override { out.Set("timeLeft", timeLeft); }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        if (K.startTimeInScene) t.Field("timeLeft", &CountDownTimer::timeLeft, "Start time, s");
        t.Field("text", &CountDownTimer::text, "Shows the remaining whole seconds").Required();
        t.Field("Ball", &CountDownTimer::Ball, "Switched on when the time has run out").Required();
        for (size_t i = 0; i < kSwitchedOff; ++i) {
            t.template FieldAt<engine::Ref<engine::SceneObject>>(
                 K.switchedOff[i], [i](auto& c) -> auto& { return c.switchedOff_[i]; },
                 "Switched off when the time has run out")
                .Required();
        }
    }

  private:
    void SwitchTimeOutObjects() {
        Ball->SetActive(true);
        for (auto& o : switchedOff_)
            o->SetActive(false);
    }

    std::array<engine::Ref<engine::SceneObject>, kSwitchedOff> switchedOff_;
};

// The members: start time (s), whether a scene may store another, and the objects switched
// off, in field order.
inline constexpr bool kFixedStart = false, kSceneStart = true;
inline constexpr auto kCountDown = CountDownMember(
    100, kFixedStart,
    {"BallS", "RI", "BR", "HD", "LF", "RH", "CT", "RT", "CamB", "CamM", "CB", "PS"});
inline constexpr auto kCountDown1 =
    CountDownMember(99, kFixedStart,
                    {"BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB",
                     "PS", "E1", "E2"});
inline constexpr auto kCountDown10 =
    CountDownMember(99, kFixedStart,
                    {"BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB",
                     "PS", "RD", "RD2"});
inline constexpr auto kCountDown11 = CountDownMember(
    320, kFixedStart, {"BallS", "RI", "BR", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM"});
inline constexpr auto kCountDown13 =
    CountDownMember(159, kSceneStart,
                    {"BallS", "RI", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "PS2", "E1", "E2", "E3", "E4", "E5", "E6"});
inline constexpr auto kCountDown14 =
    CountDownMember(152, kSceneStart,
                    {"BallS", "RI", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "E1", "E2", "E3", "E4", "E5", "E6"});
inline constexpr auto kCountDown15 = CountDownMember(
    120, kSceneStart, {"BallS", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM",
                       "CB",    "E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8",   "E9"});
inline constexpr auto kCountDown19 =
    CountDownMember(100, kFixedStart,
                    {"BallS", "RI", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "E1", "E2", "E3", "E4", "E5", "E6"});
inline constexpr auto kCountDown2E = CountDownMember(
    180, kFixedStart,
    {"BallS", "RI", "BR", "HD", "LF", "RH", "CM", "RT", "CamB", "CamM", "CB", "PS"});
inline constexpr auto kCountDown4 =
    CountDownMember(131, kFixedStart,
                    {"BallS", "RI", "BR", "HD", "LF", "RH", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "E1", "E2", "E3"});
inline constexpr auto kCountDown4H =
    CountDownMember(299, kFixedStart,
                    {"BallS", "RI", "BR", "HD", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "E1", "E2", "E3", "E4", "E5", "E6"});
inline constexpr auto kCountDown4T = CountDownMember(
    167, kFixedStart,
    {"BallS", "RI", "BR", "HD", "LF", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS"});
inline constexpr auto kCountDown9 =
    CountDownMember(109, kFixedStart,
                    {"BallS", "RI", "BR", "HD", "RH", "CT", "CM", "RT", "CamB", "CamM", "CB", "PS",
                     "CB2", "CB3", "E1", "E2", "E3"});

class CountDown final : public CountDownTimer<kCountDown> {};
class CountDown1 final : public CountDownTimer<kCountDown1> {};
class CountDown10 final : public CountDownTimer<kCountDown10> {};
class CountDown11 final : public CountDownTimer<kCountDown11> {};
class CountDown13 final : public CountDownTimer<kCountDown13> {};
class CountDown14 final : public CountDownTimer<kCountDown14> {};
class CountDown15 final : public CountDownTimer<kCountDown15> {};
class CountDown19 final : public CountDownTimer<kCountDown19> {};
class CountDown2E final : public CountDownTimer<kCountDown2E> {};
class CountDown4 final : public CountDownTimer<kCountDown4> {};
class CountDown4H final : public CountDownTimer<kCountDown4H> {};
class CountDown4T final : public CountDownTimer<kCountDown4T> {};
class CountDown9 final : public CountDownTimer<kCountDown9> {};
