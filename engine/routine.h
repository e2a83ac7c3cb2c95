// Waiting routines: C++20 coroutines owned by a component and resumed by the engine.
//
//     engine::Routine Blink() {
//         light->SetEnabled(false);
//         co_await engine::WaitForSeconds(0.2f);   // game time; stands still at scale 0
//         light->SetEnabled(true);
//     }
//     ...  StartRoutine(Blink());
//
// A routine runs up to its first co_await inside StartRoutine. It dies with its component,
// and stops when the component's object is deactivated.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
};
// Resumes in the next frame, after the per-frame ticks.
struct NextFrame {};
// Resumes after the next fixed step (its physics step and notifications).
struct NextFixedStep {};

// How a suspended routine waits; the scheduler reads it.
struct RoutineWait {
    enum class Kind { None, Seconds, Frame, FixedStep } kind = Kind::None;
    float seconds = 0;
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Kept for Resume to rethrow, so a missing reference inside a routine stops its
        // component like one inside a hook.
        void unhandled_exception() { error = std::current_exception(); }
        std::exception_ptr error;
        std::suspend_always await_transform(WaitForSeconds w) {
            wait = {RoutineWait::Kind::Seconds, w.seconds};
            return {};
        }
        std::suspend_always await_transform(NextFrame) {
            wait = {RoutineWait::Kind::Frame, 0};
            return {};
        }
        std::suspend_always await_transform(NextFixedStep) {
            wait = {RoutineWait::Kind::FixedStep, 0};
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    // Runs until the next co_await or the end; false once finished. What the routine threw
    // comes out of here (it has finished then).
    bool Resume() {
        if (!handle_ || handle_.done()) return false;
        handle_.promise().wait = {};
        handle_.resume();
        if (handle_.promise().error)
            std::rethrow_exception(std::exchange(handle_.promise().error, {}));
        return !handle_.done();
    }
    bool done() const { return !handle_ || handle_.done(); }
    const RoutineWait& wait() const { return handle_.promise().wait; }

  private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

}  // namespace engine
