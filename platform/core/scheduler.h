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
    // An engine timer (delayed destroy): runs `fn` once after `delay` seconds of game time,
    // or at game time `due`. The id cancels it.
    uint64_t After(float delay, std::function<void()> fn);
    uint64_t At(double due, std::function<void()> fn);
    void CancelTimer(uint64_t id);

    int StartRoutine(Component& owner, Routine routine);
    void StopRoutine(Component& owner, int id);
    void StopRoutines(Component& owner);

    // Step 5: delayed calls, timers and routines that are due, in the order they fall due.
    void RunDue(double now);
    // After each fixed step: routines waiting for it.
    void RunFixedStepWaiters(double now);
    // A component is going away: drop everything it owns.
    void Forget(Component& owner);
    // The same for many at once, in one pass over what is pending (closing a scene of many
    // components with many calls pending is linear). Sorts `owners`.
    void Forget(std::vector<Component*>& owners);

    // Calls, timers and routines still to run.
    size_t pendingCount() const;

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
    void RunCall(Call c, double now);
    void PushCall(Call c);
    Call PopCall();
    Waiting PopRoutine();
    void Cancel(Call& c);
    void Stop(Waiting& w);
    // Drops cancelled calls and stopped routines from the fronts of the queues, and
    // rebuilds a queue that has become mostly dead.
    void DropDead();

    // Min-heaps on (due, seq): the front falls due first, so a frame with many calls due
    // costs a logarithm per call, not a scan of every one pending. Cancelled and stopped
    // entries stay until they reach the front or a rebuild.
    std::vector<Call> calls_;
    std::vector<Waiting> timed_;  // routines waiting for seconds or for a frame that came
    size_t deadCalls_ = 0, deadTimed_ = 0;
    Call* running_ = nullptr;         // the call being made, out of the queue while it runs
    std::vector<Waiting> nextFrame_;  // waiting for a later frame, in the order parked
    std::vector<Waiting> fixedStep_;  // waiting for the next fixed step
    std::vector<Waiting> resuming_;   // fixed-step waiters being resumed (kept for its buffer)
    uint64_t seq_ = 1;                // 0 is no timer
    int nextRoutineId_ = 1;
};

}  // namespace engine
