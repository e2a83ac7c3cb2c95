// Delayed calls and waiting routines.
#include "platform/core/scheduler.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "platform/core/engine.h"

namespace engine {
namespace {
// Heap order: what falls due later (ties: was asked for later) sorts lower, so the front of
// a heap is the next to run.
template <class A, class B = A>
bool FallsLater(const A& a, const B& b) {
    return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
// A queue is rebuilt once more than this many of its entries, and most of them, are dead.
constexpr size_t kRebuildAt = 64;
}  // namespace

void Scheduler::Invoke(Component& owner, std::string_view method, float delay, float period) {
    if (!owner.type().FindMethod(method)) {
        Log::Error("{} has no operation \"{}\" to call later", owner.type().name(), method);
        return;
    }
    PushCall(
        {&owner, std::string(method), {}, Time::time() + std::max(0.0f, delay), period, seq_++});
}

namespace {
bool Matches(const Component* owner, const std::string& name, const Component& who,
             std::string_view method) {
    return owner == &who && (method.empty() || name == method);
}
}  // namespace

void Scheduler::CancelInvoke(Component& owner, std::string_view method) {
    for (Call& c : calls_)
        if (!c.cancelled && Matches(c.owner, c.method, owner, method)) Cancel(c);
    if (running_ && Matches(running_->owner, running_->method, owner, method))
        running_->cancelled = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view method) const {
    // A repeating call that is running is still invoking, unless it cancelled itself.
    if (running_ && running_->period >= 0 && !running_->cancelled &&
        Matches(running_->owner, running_->method, owner, method))
        return true;
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return !c.cancelled && Matches(c.owner, c.method, owner, method);
    });
}

uint64_t Scheduler::After(float delay, std::function<void()> fn) {
    return At(Time::time() + std::max(0.0f, delay), std::move(fn));
}

uint64_t Scheduler::At(double due, std::function<void()> fn) {
    uint64_t id = seq_++;
    PushCall({nullptr, {}, std::move(fn), due, -1, id});
    return id;
}

void Scheduler::CancelTimer(uint64_t id) {
    for (Call& c : calls_)
        if (c.seq == id && !c.owner && !c.cancelled) return Cancel(c);
}

void Scheduler::PushCall(Call c) {
    calls_.push_back(std::move(c));
    std::push_heap(calls_.begin(), calls_.end(), FallsLater<Call, Call>);
}

Scheduler::Call Scheduler::PopCall() {
    std::pop_heap(calls_.begin(), calls_.end(), FallsLater<Call, Call>);
    Call c = std::move(calls_.back());
    calls_.pop_back();
    return c;
}

Scheduler::Waiting Scheduler::PopRoutine() {
    std::pop_heap(timed_.begin(), timed_.end(), FallsLater<Waiting, Waiting>);
    Waiting w = std::move(timed_.back());
    timed_.pop_back();
    return w;
}

void Scheduler::Cancel(Call& c) {
    c.cancelled = true;
    ++deadCalls_;
}

void Scheduler::Stop(Waiting& w) {
    if (w.stopped) return;
    w.stopped = true;
    ++deadTimed_;
}

int Scheduler::StartRoutine(Component& owner, Routine routine) {
    int id = nextRoutineId_++;
    // Runs inside the owner's hook: what the routine throws stops the owner there.
    if (!routine.Resume()) return id;  // finished without waiting
    Park({&owner, id, std::move(routine), {}, 0, 0, 0}, Time::time());
    return id;
}

void Scheduler::Park(Waiting w, double now) {
    const RoutineWait& wait = w.routine.wait();
    w.kind = wait.kind;
    // A frame wait is "due" from now; only the frame number holds it back.
    w.due = now + (w.kind == RoutineWait::Kind::Seconds ? std::max(0.0f, wait.seconds) : 0.0f);
    w.frame = Time::frameCount() + 1;
    w.seq = seq_++;
    switch (w.kind) {
        case RoutineWait::Kind::Seconds:
            timed_.push_back(std::move(w));
            std::push_heap(timed_.begin(), timed_.end(), FallsLater<Waiting, Waiting>);
            return;
        case RoutineWait::Kind::FixedStep:
            fixedStep_.push_back(std::move(w));
            return;
        case RoutineWait::Kind::None:  // awaited something else: treat as a frame
            w.kind = RoutineWait::Kind::Frame;
            [[fallthrough]];
        case RoutineWait::Kind::Frame:
            nextFrame_.push_back(std::move(w));
            return;
    }
}

void Scheduler::StopRoutine(Component& owner, int id) {
    for (Waiting& w : timed_)
        if (w.owner == &owner && w.id == id) Stop(w);
    for (auto* list : {&nextFrame_, &fixedStep_})
        for (Waiting& w : *list)
            if (w.owner == &owner && w.id == id) w.stopped = true;
}

void Scheduler::StopRoutines(Component& owner) {
    for (Waiting& w : timed_)
        if (w.owner == &owner) Stop(w);
    for (auto* list : {&nextFrame_, &fixedStep_})
        for (Waiting& w : *list)
            if (w.owner == &owner) w.stopped = true;
}

void Scheduler::Forget(Component& owner) {
    CancelInvoke(owner, "");  // the running call too
    // Free the coroutine frames now: they may hold pointers into the component.
    for (Waiting& w : timed_)
        if (w.owner == &owner) {
            Stop(w);
            w.routine = Routine();
        }
    for (auto* list : {&nextFrame_, &fixedStep_})
        std::erase_if(*list, [&](const Waiting& w) { return w.owner == &owner; });
}

void Scheduler::Forget(std::vector<Component*>& owners) {
    if (owners.empty()) return;
    std::sort(owners.begin(), owners.end());
    auto gone = [&owners](const Component* c) {
        return c && std::binary_search(owners.begin(), owners.end(), c);
    };
    for (Call& c : calls_)
        if (!c.cancelled && gone(c.owner)) Cancel(c);
    if (running_ && gone(running_->owner)) running_->cancelled = true;
    for (Waiting& w : timed_)
        if (gone(w.owner)) {
            Stop(w);
            w.routine = Routine();
        }
    for (auto* list : {&nextFrame_, &fixedStep_})
        std::erase_if(*list, [&](const Waiting& w) { return gone(w.owner); });
}

size_t Scheduler::pendingCount() const {
    auto live = [](const std::vector<Waiting>& list) {
        return static_cast<size_t>(
            std::count_if(list.begin(), list.end(), [](const Waiting& w) { return !w.stopped; }));
    };
    return calls_.size() - deadCalls_ + timed_.size() - deadTimed_ + live(nextFrame_) +
           live(fixedStep_);
}

void Scheduler::DropDead() {
    while (!calls_.empty() && calls_.front().cancelled) {
        PopCall();
        --deadCalls_;
    }
    while (!timed_.empty() && timed_.front().stopped) {
        PopRoutine();
        --deadTimed_;
    }
    if (deadCalls_ > kRebuildAt && deadCalls_ * 2 > calls_.size()) {
        std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
        std::make_heap(calls_.begin(), calls_.end(), FallsLater<Call, Call>);
        deadCalls_ = 0;
    }
    if (deadTimed_ > kRebuildAt && deadTimed_ * 2 > timed_.size()) {
        std::erase_if(timed_, [](const Waiting& w) { return w.stopped; });
        std::make_heap(timed_.begin(), timed_.end(), FallsLater<Waiting, Waiting>);
        deadTimed_ = 0;
    }
}

void Scheduler::RunCall(Call c, double now) {
    // While it runs, the call is `running_`: cancelling it (from inside, too) stops it
    // coming back, and a repeating one goes back in the queue afterwards, as it is.
    running_ = &c;
    if (c.owner) {
        // Calls on a disabled component still run; on an object being destroyed they do not.
        if (!c.owner->object().destroyed()) Registry::Call(*c.owner, c.method);
    } else {
        c.fn();
    }
    running_ = nullptr;
    if (c.period < 0 || c.cancelled) return;
    c.due += c.period;
    // A tiny period runs once a frame rather than many times within one.
    if (c.period < 0.001f) c.due = std::max(c.due, now + 1e-9);
    PushCall(std::move(c));
}

void Scheduler::RunDue(double now) {
    if (Time::timeScale() == 0) return;
    // Routines waiting for this frame join the others, in the order they fell due.
    const int64_t frame = Time::frameCount();
    size_t kept = 0;
    for (Waiting& w : nextFrame_) {
        if (w.stopped) continue;
        if (frame >= w.frame) {
            timed_.push_back(std::move(w));
            std::push_heap(timed_.begin(), timed_.end(), FallsLater<Waiting, Waiting>);
        } else if (&nextFrame_[kept] != &w) {
            nextFrame_[kept++] = std::move(w);
        } else {
            ++kept;
        }
    }
    nextFrame_.erase(nextFrame_.begin() + static_cast<std::ptrdiff_t>(kept), nextFrame_.end());

    // Everything due runs in the order it fell due (ties: the order it was asked for). A call
    // may ask for another that is due at once; it runs in this pass too.
    for (int guard = 0;; ++guard) {
        if (guard == 100000) {
            Log::Error("delayed calls keep asking for more at once; the rest wait a frame");
            break;
        }
        DropDead();
        bool callDue = !calls_.empty() && calls_.front().due <= now;
        bool routineDue = !timed_.empty() && timed_.front().due <= now;
        if (!callDue && !routineDue) break;
        if (callDue && (!routineDue || FallsLater(timed_.front(), calls_.front())))
            RunCall(PopCall(), now);
        else
            Resume(PopRoutine(), now);
    }
}

void Scheduler::RunFixedStepWaiters(double now) {
    if (Time::timeScale() == 0) return;
    resuming_.clear();
    for (Waiting& w : fixedStep_)
        if (!w.stopped) resuming_.push_back(std::move(w));
    fixedStep_.clear();
    for (Waiting& w : resuming_)
        Resume(std::move(w), now);
    resuming_.clear();
}

// Runs a routine to its next wait and parks it again; a missing reference used inside
// stops its component.
void Scheduler::Resume(Waiting w, double now) {
    bool waiting = false;
    Engine::current().world().Guard(*w.owner, [&] { waiting = w.routine.Resume(); });
    if (waiting) Park(std::move(w), now);
}

}  // namespace engine
