// Delayed calls by name, engine timers and waiting routines, all in game time: nothing here
// moves while the time scale is 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine.h"

namespace engine {

class Component;

class Scheduler {
  public:
    // `now` is read from the engine's game time.
    void Invoke(Component& owner, std::string_view method, float delay, float period);
    void CancelInvoke(Component& owner, std::string_view method);  // "" cancels all
    bool IsInvoking(const Component& owner, std::string_view method) const;
    // An engine timer (delayed destroy): runs `fn` once after `delay` seconds of game time.
    void After(float delay, std::function<void()> fn);

    int StartRoutine(Component& owner, Routine routine);
    void StopRoutine(Component& owner, int id);
    void StopRoutines(Component& owner);

    // Step 5: delayed calls, timers and routines that are due, in the order they fall due.
    void RunDue(double now);
    // After each fixed step: routines waiting for it.
    void RunFixedStepWaiters(double now);
    // A component is going away: drop everything it owns.
    void Forget(Component& owner);

    size_t pendingCount() const { return calls_.size() + routines_.size(); }

  private:
    struct Call {
        Component* owner;  // nullptr for engine timers
        std::string method;
        std::function<void()> fn;
        double due;
        float period;  // < 0: once
        uint64_t seq;
        bool cancelled = false;
    };
    struct Waiting {
        Component* owner;
        int id;
        Routine routine;
        RoutineWait::Kind kind;
        double due;
        int64_t frame;  // for NextFrame: not before this frame
        uint64_t seq;
        bool stopped = false;
    };
    void Park(Waiting w, double now);
    void Resume(Waiting w, double now);
    void RunCall(Call& c, double now);

    std::vector<Call> calls_;
    std::vector<Waiting> routines_;
    uint64_t seq_ = 0;
    int nextRoutineId_ = 1;
};

}  // namespace engine
