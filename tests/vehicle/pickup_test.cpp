// The pickup-counting rule of the ten car controls and the motorbike: the count label, a
// pickup taken once, each member's target, message and scene, other tags ignored, the one
// "Vertical" on both pedals, and a real drive through a row of pickups at 60 and 120 Hz.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "engine/dump.h"
#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/rendering.h"
#include "engine/ui.h"
#include "packages/car/WheelCarController.h"
#include "tests/vehicle/car_fixture.h"

using engine::Vector3;
using nlohmann::json;
using testing_support::CarTest;

namespace {

// Runs one set of checks over a table of vehicle controllers that each count pickups, show a
// message and ask for a scene at their own target. Load builds a fresh scene for one table row and
// finds the controller by its type name, so the tests reach it only through the Component base
// class. Most tests hand it trigger contacts directly; the parameterised drive lets physics make
// them. Results come back through the two labels, the dumped state and the recorded
// scene_load_request events, which are cleared after Load where requests are counted.
struct Member {
    const char* type;
    int target;
    const char* message;
    const char* scene;
    const char* prefab;
};

// Tests pick rows by index: 3 for its target of 2, the lowest here, and 6 for the pedal axes. A
// new row belongs at the end, or those indexes must move with it.
const Member kMembers[] = {
    {"CarUserControl", 127, "Congrats. You Win!", "Win", "prefabs/pickup_car.json"},
    {"CarUserControl9", 28, "--You Win--", "levelMenuMo", "prefabs/pickup_car.json"},
    {"CarUserControl11", 32, "--You Win--", "levelMenuMo", "prefabs/pickup_car.json"},
    {"CarUserControl13", 2, "--You Win--", "levelMenuMo", "prefabs/pickup_car.json"},
    {"CarUserControl14", 2, "--You Win--", "levelMenuMo", "prefabs/pickup_car.json"},
    {"CarUserControl666Mo", 20, "Loading... (Please Wait)", "C2MOt", "prefabs/pickup_car.json"},
    {"CarUserControlC2MOt", 4, "--You Win--", "levelMenuMo", "prefabs/pickup_car.json"},
    {"CarUserControlC3", 35, "Loading... (Please Wait)", "C4MO", "prefabs/pickup_car.json"},
    {"VehicleControls::drive", 20, "Loading... (Please Wait)", "C2MOt", "prefabs/pickup_car.json"},
    {"drive_2", 20, "Loading... (Please Wait)", "C2MOt", "prefabs/pickup_car.json"},
    {"MotorbikeController", 10, "--You Win--", "Win", "prefabs/motorbike.json"},
};

class PickupTest : public CarTest {
  protected:
    // The vehicle of `m` as "Player" on flat ground with its two labels, and `pickups` trigger
    // boxes tagged "Pick Up" in a row down the +z axis, 12 m apart from z = 15.
    void Load(const Member& m, int pickups = 0) {
        json objects = json::array();
        objects.push_back({{"name", "Ground"}, {"components", {{{"type", "PlaneCollider"}}}}});
        json counter = {{"type", m.type}, {"countText", "Canvas/Count"}, {"winText", "Canvas/Win"}};
        json player = {{"name", "Player"}, {"prefab", m.prefab}};
        // The motorbike's counter settings go in as an override on its prefab; the car controls
        // are added as components of the player.
        if (std::string(m.type) == "MotorbikeController")
            player["overrides"] = json::array({counter});
        else
            player["components"] = json::array({counter});
        objects.push_back(player);
        objects.push_back({{"name", "Canvas"},
                           {"components", {{{"type", "Canvas"}}}},
                           {"children",
                            {{{"name", "Count"}, {"components", {{{"type", "Text"}}}}},
                             {{"name", "Win"}, {"components", {{{"type", "Text"}}}}}}}});
        json row = json::array();
        // Each box stands on the ground, 2 m high and 1 m deep, so the first spans z = 14.5 to
        // 15.5 and 11 m of free road follow before the next. With no pickups the parent simply has
        // no children.
        for (int i = 0; i < pickups; ++i)
            row.push_back(
                {{"name", "Pickup " + std::to_string(i)},
                 {"tag", "Pick Up"},
                 {"position", {0, 1, 15 + 12 * i}},
                 {"components",
                  {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 2, 1}}}}}});
        objects.push_back({{"name", "Pickups"}, {"children", row}});
        LoadText(json{{"objects", objects}}.dump());
        Steps(1);
        // Load runs many times in one test. Without this reset, a failed search would leave the
        // pointer from the scene before and pass the check below.
        counterComponent = nullptr;
        for (auto& c : engine::Find("Player")->components())
            if (c->type().name() == m.type) counterComponent = c.get();
        ASSERT_NE(counterComponent, nullptr) << m.type;
    }
    std::string Label(const char* name) const {
        return engine::Find(std::string("Canvas/") + name)->GetComponent<engine::Text>()->text;
    }
    // The count is read from the state dump, which every component offers, so one reader serves
    // all the unrelated controller types.
    int Count() const {
        json state = json::object();
        engine::DumpWriter w(state);
        counterComponent->DumpState(w);
        return state["count"];
    }
    // A trigger contact with a new object tagged `tag`, as physics delivers it.
    void Touch(const std::string& tag) {
        engine::SceneObject& o = engine::CreateObject("Touched");
        o.SetTag(tag);
        auto& box = o.AddComponent<engine::BoxCollider>();
        box.SetIsTrigger(true);
        // The handler is called directly, so the count changes at once with no frame in between.
        // This Touch also hides the fixture's finger Touch of the same name.
        counterComponent->OnTriggerEnter(box);
    }
    // The scenes asked for since events was last cleared, in order. A repeated request shows up as
    // a second entry, so comparing with a one-element list also proves that it was made once.
    std::vector<std::string> LoadRequests() const {
        std::vector<std::string> out;
        for (auto& e : events)
            if (e["event"] == "scene_load_request") out.push_back(e.value("scene", ""));
        return out;
    }
    engine::Component* counterComponent = nullptr;
};

TEST_F(PickupTest, EveryMemberStartsAtCountZeroWithAnEmptyMessage) {
    for (const Member& m : kMembers) {
        Load(m);
        EXPECT_EQ(Label("Count"), "Count; 0") << m.type;
        EXPECT_EQ(Label("Win"), "") << m.type;
        EXPECT_THAT(errors, ::testing::IsEmpty()) << m.type;
    }
}

TEST_F(PickupTest, EachMemberWinsAtItsOwnTargetWithItsMessageAndScene) {
    for (const Member& m : kMembers) {
        Load(m);
        events.clear();
        for (int i = 1; i < m.target; ++i)
            Touch("Pick Up");
        EXPECT_EQ(Label("Count"), "Count; " + std::to_string(m.target - 1)) << m.type;
        EXPECT_EQ(Label("Win"), "") << m.type;
        EXPECT_THAT(LoadRequests(), ::testing::IsEmpty()) << m.type;
        Touch("Pick Up");
        EXPECT_EQ(Label("Count"), "Count; " + std::to_string(m.target)) << m.type;
        EXPECT_EQ(Label("Win"), m.message) << m.type;
        // The message stays up a second and more before the next scene is asked for, and a
        // pickup taken meanwhile asks for nothing more.
        Steps(50);
        Touch("Pick Up");
        EXPECT_THAT(LoadRequests(), ::testing::IsEmpty()) << m.type << " after 1 s";
        Steps(30);
        EXPECT_EQ(LoadRequests(), std::vector<std::string>{m.scene}) << m.type;
    }
}

TEST_F(PickupTest, OnlyPickUpCountsAndATakenPickupIsSwitchedOff) {
    Load(kMembers[3]);  // CarUserControl13: the second pickup ends the level
    // The tag has to match exactly: another case or a trailing space makes it a different tag.
    for (const char* tag : {"Untagged", "Player", "pick up", "Pick Up "})
        Touch(tag);
    EXPECT_EQ(Count(), 0);
    Touch("Pick Up");
    EXPECT_EQ(Count(), 1);
    // Load placed no pickups, so the object just touched is the only one with this tag. Finding
    // none means that it is inactive, as the search skips inactive objects.
    EXPECT_FALSE(engine::FindAllWithTag("Pick Up").size() > 0) << "the taken one is off";
}

TEST_F(PickupTest, ForwardGoesToTheAcceleratorAndBackwardToTheFootBrake) {
    Load(kMembers[6]);
    auto& car = *engine::Find("Player")->GetComponent<WheelCarController>();
    struct Case {
        float vertical, horizontal, accelerator, footBrake;
    };
    // The one axis is split by sign: 0.5 gives accelerator 0.5 and foot brake 0, while -0.4 gives
    // 0 and -0.4, the brake keeping its minus sign. Steering takes Horizontal unchanged.
    for (Case c : {Case{1, 0, 1, 0}, Case{-1, 0.5f, 0, -1}, Case{0.5f, -1, 0.5f, 0},
                   Case{-0.4f, 0, 0, -0.4f}}) {
        eng().input().SetDeviceAxis("Vertical", c.vertical);
        eng().input().SetDeviceAxis("Horizontal", c.horizontal);
        Steps(1);
        EXPECT_EQ(car.accelerator(), c.accelerator) << c.vertical;
        EXPECT_EQ(car.footBrake(), c.footBrake) << c.vertical;
        EXPECT_EQ(car.steering(), c.horizontal) << c.vertical;
        EXPECT_EQ(car.handBrake(), 0);
    }
}

class PickupDriveTest : public PickupTest, public ::testing::WithParamInterface<float> {};

TEST_P(PickupDriveTest, DrivingThroughARowCountsEachPickupOnceAndTheSecondEndsTheLevel) {
    const float dt = GetParam();
    Load(kMembers[3], 3);  // CarUserControl13 with three pickups in its way
    events.clear();
    eng().input().SetDeviceAxis("Vertical", 1);
    int frames = 0;
    while (Count() < 1 && frames < 1200)
        Step(1, dt), ++frames;
    ASSERT_EQ(Count(), 1) << "the car reached the first pickup";
    EXPECT_FALSE(engine::Find("Pickups")->transform().child(0).object().activeSelf());
    // The car stays in the box for several steps; the count does not move.
    Step(static_cast<int>(0.1f / dt), dt);
    EXPECT_EQ(Count(), 1);
    EXPECT_THAT(LoadRequests(), ::testing::IsEmpty());
    while (Count() < 2 && frames < 2400)
        Step(1, dt), ++frames;
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Label("Win"), "--You Win--");
    Step(static_cast<int>(1.6f / dt), dt);
    EXPECT_EQ(LoadRequests(), std::vector<std::string>{"levelMenuMo"});
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PickupDriveTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             // 0.01 lies between the two frame times, about 0.0083 s and 0.0167 s.
                             return info.param < 0.01f ? "At120Hz" : "At60Hz";
                         });

}  // namespace

// Two seconds of full throttle by key from a standstill, at `hz` frames a second: the speed
// reached (m/s) and the front left tyre's slip then. The pickup's traction control reads
// the wheels' slips every step, so any slip a tyre does not really have turns into lost
// torque, which the smallest difference in how frames fall against the physics steps moves.
struct ThrottleRun {
    float speed, slip;
    int smoke, marks;  // puffs alive and mark quads shown at the end
};

class PickupThrottleTest : public PickupTest {
  protected:
    // In the "PickupCar" level when `inLevel`, else on a bare plane.
    ThrottleRun FullThrottle(float hz, float tractionControl = 1, float grip = 1,
                             bool inLevel = false) {
        engine::QualitySettings::SetQualityLevel(2);  // a level with smoke and marks
        std::string name = "Player";
        if (inLevel) {
            std::ifstream in(std::string(THROTTLE_CONTENT_DIR) + "/scenes/PickupCar.json");
            LoadText(std::string(std::istreambuf_iterator<char>(in), {}), "PickupCar");
            name = "Car";
        } else {
            Load(kMembers[3]);
        }
        engine::SceneObject* car = engine::Find(name);
        car->GetComponent<WheelCarController>()->tractionControl = tractionControl;
        auto wheels = car->GetComponentsInChildren<engine::WheelCollider>();
        for (auto* w : wheels)
            w->forwardFriction.stiffness *= grip;
        eng().input().KeyDown("up");
        Step(static_cast<int>(std::lround(2 * hz)), 1 / hz);
        engine::WheelHit hit;
        EXPECT_TRUE(wheels.at(0)->GetGroundHit(hit));
        ThrottleRun run{
            car->GetComponent<engine::Rigidbody>()->velocity().Length(), hit.forwardSlip,
            engine::Find(name + "/Tyre Smoke")
                ->GetComponent<engine::ParticleSystem>()
                ->aliveCount(),
            engine::Find(name + "/Skid Marks")->GetComponent<engine::SkidMarks>()->visibleCount()};
        eng().input().KeyUp("up");
        Step(static_cast<int>(hz), 1 / hz);  // the axis falls back to 0 before the next run
        return run;
    }
};

TEST_F(PickupThrottleTest, TheCarGainsTheSameSpeedAtEveryFrameRate) {
    const float at60 = FullThrottle(60, 1, 1, true).speed;
    EXPECT_GT(at60, 8) << "2 s of full throttle on the level's road";
    for (float hz : {120.0f, 240.0f})
        EXPECT_NEAR(FullThrottle(hz, 1, 1, true).speed / at60, 1, 0.015)
            << hz << " Hz against 60 Hz";
}

TEST_F(PickupThrottleTest, TractionControlLeavesAGrippingTyreAloneAndEasesASpinningOne) {
    for (float hz : {60.0f, 120.0f}) {
        ThrottleRun on = FullThrottle(hz, 1), off = FullThrottle(hz, 0);
        EXPECT_NEAR(on.speed / off.speed, 1, 0.01)
            << "dry ground, " << hz << " Hz: the tyres grip, nothing to ease";
        EXPECT_LT(std::fabs(on.slip), 0.1f) << "a gripping tyre shows no slip, " << hz << " Hz";
        EXPECT_EQ(on.smoke + on.marks, 0) << "no smoke or marks pulling away, " << hz << " Hz";
        // On ice the driven wheels spin; traction control holds the spin down.
        ThrottleRun iceOn = FullThrottle(hz, 1, 0.15f), iceOff = FullThrottle(hz, 0, 0.15f);
        EXPECT_GT(iceOff.slip, 1) << "ice, " << hz << " Hz";
        EXPECT_LT(iceOn.slip, 0.5f * iceOff.slip) << "ice, " << hz << " Hz";
        EXPECT_GT(iceOff.marks, 0) << "a spinning tyre marks the road, " << hz << " Hz";
    }
}
