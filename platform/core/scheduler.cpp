// Delayed calls and waiting routines.
#include "platform/core/scheduler.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "platform/core/engine.h"

namespace engine {

void Scheduler::Invoke(Component& owner, std::string_view method, float delay, float period) {
    if (!owner.type().FindMethod(method)) {
        Log::Error("{} has no operation \"{}\" to call later", owner.type().name(), method);
        return;
    }
    calls_.push_back(
        {&owner, std::string(method), {}, Time::time() + std::max(0.0f, delay), period, seq_++});
}

void Scheduler::CancelInvoke(Component& owner, std::string_view method) {
    for (Call& c : calls_)
        if (c.owner == &owner && (method.empty() || c.method == method)) c.cancelled = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view method) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return !c.cancelled && c.owner == &owner && (method.empty() || c.method == method);
    });
}

void Scheduler::After(float delay, std::function<void()> fn) {
    calls_.push_back(
        {nullptr, {}, std::move(fn), Time::time() + std::max(0.0f, delay), -1, seq_++});
}

int Scheduler::StartRoutine(Component& owner, Routine routine) {
    int id = nextRoutineId_++;
    // Runs inside the owner's hook: what the routine throws stops the owner there.
    if (!routine.Resume()) return id;  // finished without waiting
    Park({&owner, id, std::move(routine), {}, 0, 0, seq_++}, Time::time());
    return id;
}

void Scheduler::Park(Waiting w, double now) {
    const RoutineWait& wait = w.routine.wait();
    w.kind = wait.kind;
    // A frame wait is "due" from now; only the frame number holds it back.
    w.due = now + (w.kind == RoutineWait::Kind::Seconds ? std::max(0.0f, wait.seconds) : 0.0f);
    w.frame = Time::frameCount() + 1;
    if (w.kind == RoutineWait::Kind::None) {  // awaited something else: treat as a frame
        w.kind = RoutineWait::Kind::Frame;
    }
    w.seq = seq_++;
    routines_.push_back(std::move(w));
}

void Scheduler::StopRoutine(Component& owner, int id) {
    for (Waiting& w : routines_)
        if (w.owner == &owner && w.id == id) w.stopped = true;
}

void Scheduler::StopRoutines(Component& owner) {
    for (Waiting& w : routines_)
        if (w.owner == &owner) w.stopped = true;
}

void Scheduler::Forget(Component& owner) {
    CancelInvoke(owner, "");
    StopRoutines(owner);
    // Free the coroutine frames now: they may hold pointers into the component.
    std::erase_if(routines_, [&](const Waiting& w) { return w.owner == &owner; });
    std::erase_if(calls_, [&](const Call& c) { return c.owner == &owner; });
}

void Scheduler::RunCall(Call& c, double now) {
    if (c.period >= 0) {
        c.due += c.period;
        // A tiny period runs once a frame rather than many times within one.
        if (c.period < 0.001f) c.due = std::max(c.due, now + 1e-9);
    } else {
        c.cancelled = true;
    }
    if (c.owner) {
        // Calls on a disabled component still run; on an object being destroyed they do not.
        if (!c.owner->object().destroyed()) Registry::Call(*c.owner, c.method);
    } else {
        auto fn = std::move(c.fn);
        fn();
    }
}

void Scheduler::RunDue(double now) {
    if (Time::timeScale() == 0) return;
    // Everything due runs in the order it fell due (ties: the order it was asked for). A call
    // may ask for another that is due at once; it runs in this pass too.
    for (int guard = 0;; ++guard) {
        if (guard == 100000) {
            Log::Error("delayed calls keep asking for more at once; the rest wait a frame");
            break;
        }
        Call* call = nullptr;
        for (Call& c : calls_)
            if (!c.cancelled && c.due <= now &&
                (!call || c.due < call->due || (c.due == call->due && c.seq < call->seq)))
                call = &c;
        Waiting* routine = nullptr;
        for (Waiting& w : routines_) {
            if (w.stopped) continue;
            bool due = (w.kind == RoutineWait::Kind::Seconds && w.due <= now) ||
                       (w.kind == RoutineWait::Kind::Frame && Time::frameCount() >= w.frame);
            if (due && (!routine || w.due < routine->due ||
                        (w.due == routine->due && w.seq < routine->seq)))
                routine = &w;
        }
        if (!call && !routine) break;
        bool callFirst = call && (!routine || call->due < routine->due ||
                                  (call->due == routine->due && call->seq < routine->seq));
        if (callFirst) {
            RunCall(*call, now);
        } else {
            Waiting w = std::move(*routine);
            routine->stopped = true;
            Resume(std::move(w), now);
        }
        std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
        std::erase_if(routines_, [](const Waiting& w) { return w.stopped; });
    }
}

void Scheduler::RunFixedStepWaiters(double now) {
    if (Time::timeScale() == 0) return;
    std::vector<Waiting> ready;
    for (Waiting& w : routines_)
        if (!w.stopped && w.kind == RoutineWait::Kind::FixedStep) {
            ready.push_back(std::move(w));
            w.stopped = true;
        }
    std::erase_if(routines_, [](const Waiting& w) { return w.stopped; });
    for (Waiting& w : ready)
        Resume(std::move(w), now);
}

// Runs a routine to its next wait and parks it again; a missing reference used inside
// stops its component.
void Scheduler::Resume(Waiting w, double now) {
    bool waiting = false;
    Engine::current().world().Guard(*w.owner, [&] { waiting = w.routine.Resume(); });
    if (waiting) Park(std::move(w), now);
}

}  // namespace engine
