// The "reflevel" workload on the whole engine: a ground plane, one four-wheel car driven
// with a constant motor torque, 200 counting trigger boxes along its road, 100 resting
// boxes and 1000 objects turned every frame; one 1/50 s fixed step per frame, 3000 frames.
// Compared with ../shared/bench's Bullet-only floor program doing the same work.
#include "bench/reflevel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/physics.h"
#include "engine/time.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"

namespace throttle {
namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 3000;
constexpr float kStep = 1.0f / 50.0f;
// Four wheels push with about 400 N on the 1200 kg car, so 1/3 m/s²; over the 60 s run that makes
// about 20 m/s and 600 m before losses, well short of the last trigger at 2000 m.
constexpr float kMotorTorque = 35;  // N·m, 100 N at a 0.35 m tyre
constexpr int kTriggers = 200;
constexpr int kSpinners = 1000;

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Counts the entries into its trigger box.
class EntryCounter final : public Component {
  public:
    void OnTriggerEnter(Collider&) override { ++entries; }
    int entries = 0;
};

// Turns its object by 1 degree about its own y axis every frame.
class Spinner final : public Component {
  public:
    void Tick() override {
        // Built once and shared by the spinners; it is multiplied on the right below, so the turn
        // is about the object's own axis rather than its parent's.
        static const Quaternion kTurn = Quaternion::AngleAxis(1, Vector3::Up());
        transform().SetLocalRotation(transform().localRotation() * kTurn);
    }
};

// Holds the motor torque on every wheel each fixed step, as a car controller does.
class ConstantDrive final : public Component {
  public:
    void FixedTick() override {
        for (WheelCollider* w : wheels)
            w->motorTorque = kMotorTorque;
        ++steps;
    }
    std::vector<WheelCollider*> wheels;
    int steps = 0;
};

// Times what the subsystems between a start and a stop mark do in the fixed step.
class StepClock final : public Subsystem {
  public:
    // A null `total` makes this the start mark, which stores the time; otherwise it is the stop
    // mark and adds the time passed since then. An engine must already be current, because the
    // clock registers itself here.
    StepClock(Clock::time_point& start, double* total) : start_(start), total_(total) {
        Engine::current().AddSubsystem(this);
    }
    ~StepClock() override { Engine::current().RemoveSubsystem(this); }
    void FixedStep(float) override {
        if (total_)
            *total_ += SecondsSince(start_);
        else
            start_ = Clock::now();
    }

  private:
    // Shared by the two clocks: the start mark writes it and the stop mark reads it, so it must
    // outlive both.
    Clock::time_point& start_;
    double* total_;
};

SceneObject& Place(const std::string& name, Vector3 position, Transform* parent = nullptr) {
    SceneObject& o = CreateObject(name, parent);
    o.transform().SetLocalPosition(position);
    return o;
}

BoxCollider& AddBox(SceneObject& o, Vector3 size) {
    auto& box = o.AddComponent<BoxCollider>();
    box.SetSize(size);
    box.SetFriction(1);
    return box;
}

// Plain pointers to the built objects, kept for the report; they own nothing and are good only
// while those objects exist.
struct Level {
    Rigidbody* car = nullptr;
    ConstantDrive* drive = nullptr;
    std::vector<EntryCounter*> counters;
    std::vector<Rigidbody*> boxes;
};

Level Build() {
    Level level;
    Place("Ground", {}).AddComponent<PlaneCollider>().SetFriction(1);

    // The height is the 0.35 m tyre radius plus the 0.3 m suspension travel, so the wheels just
    // reach the ground when fully extended.
    SceneObject& car = Place("Car", {0, 0.65f, 0});
    level.car = &car.AddComponent<Rigidbody>();
    level.car->SetMass(1200);
    AddBox(car, {1.8f, 0.6f, 4.2f});
    level.drive = &car.AddComponent<ConstantDrive>();
    const Vector3 mounts[] = {
        {0.8f, 0, 1.5f}, {-0.8f, 0, 1.5f}, {0.8f, 0, -1.5f}, {-0.8f, 0, -1.5f}};
    for (Vector3 m : mounts) {
        auto& wheel = Place("Wheel", m, &car.transform()).AddComponent<WheelCollider>();
        wheel.radius = 0.35f;
        wheel.suspensionDistance = 0.3f;
        level.drive->wheels.push_back(&wheel);
    }

    // Centres run from z = 10 to 2000 m. Each box is 4 m long, which leaves 6 m gaps, so the 4.2 m
    // car is out of one before it reaches the next.
    for (int i = 1; i <= kTriggers; ++i) {
        SceneObject& t = Place("Trigger", {0, 1, 10.0f * i});
        AddBox(t, {4, 4, 4}).SetIsTrigger(true);
        level.counters.push_back(&t.AddComponent<EntryCounter>());
    }
    for (int ix = 0; ix < 10; ++ix)
        for (int iz = 0; iz < 10; ++iz) {
            // Centred at half their height, the 1 m boxes start resting on the ground; x and z run
            // from 20 to 65 m, clear of the road.
            SceneObject& b = Place("Box", {20.0f + 5 * ix, 0.5f, 20.0f + 5 * iz});
            level.boxes.push_back(&b.AddComponent<Rigidbody>());
            level.boxes.back()->SetMass(10);
            AddBox(b, {1, 1, 1});
        }
    // Rows of 32, 2 m apart; the integer division picks the row. The last object, i = 999, is
    // column 7 of row 31, at x = -64, z = 62.
    for (int i = 0; i < kSpinners; ++i)
        Place("Spinner", {-50.0f - (i % 32) * 2, 0, (i / 32) * 2.0f}).AddComponent<Spinner>();
    return level;
}

void Report(const Level& level, double seconds, double physicsSeconds) {
    Vector3 p = level.car->transform().position();
    int entries = 0, touched = 0;
    // `entries` includes repeat entries, while `touched` counts a trigger once.
    for (EntryCounter* c : level.counters)
        entries += c->entries, touched += c->entries > 0;
    float ymin = 1e9f, ymax = -1e9f;
    int asleep = 0;
    for (Rigidbody* b : level.boxes) {
        float y = b->transform().position().y;
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        asleep += b->IsSleeping();
    }
    std::printf("frames: %d  physics steps: %d\n", kFrames, level.drive->steps);
    std::printf("run wall-clock: %.4f s (physics step %.4f s, the rest of the frame %.4f s)\n",
                seconds, physicsSeconds, seconds - physicsSeconds);
    std::printf("car: z = %.3f m, x = %.3f m, y = %.3f m, speed = %.3f m/s\n", p.z, p.x, p.y,
                level.car->velocity().Length());
    std::printf("trigger entries: %d (distinct triggers entered: %d)\n", entries, touched);
    std::printf("boxes: y min %.4f  max %.4f  sleeping %d/100\n", ymin, ymax, asleep);
    std::printf("reflevel: %.1f fps\n", kFrames / seconds);
}

}  // namespace

void BuildReflevel() {
    Build();
}

int RunReflevel(const RunOptions& options) {
    // Started before the engine is created, so the printed build time covers engine and physics
    // set-up as well as the level.
    const auto tBuild = Clock::now();
    EngineConfig config;
    config.contentDir = options.contentDir;
    config.settingsFile = options.settingsFile;
    config.fixedDeltaTime = kStep;
    Engine eng(config);
    Clock::time_point stepStart;
    double physicsSeconds = 0;
    // The physics time relies on subsystems stepping in the order they were added, so the two
    // clocks must stay on either side of the physics world. Destruction runs in reverse, so the
    // clocks unregister while the engine still exists.
    StepClock start(stepStart, nullptr);
    bullet::PhysicsWorld physics;
    StepClock stop(stepStart, &physicsSeconds);
    Level level = Build();
    std::printf("scene build: %.4f s\n", SecondsSince(tBuild));

    const auto tRun = Clock::now();
    for (int frame = 0; frame < kFrames; ++frame)
        eng.Frame(kStep);
    Report(level, SecondsSince(tRun), physicsSeconds);
    return 0;
}

}  // namespace throttle
