// The keyboard car's controls, traction assist and sound on the bench: the prefab floating
// with its drivetrain and wheels switched off, so a test sets the speed, the slip, the gear
// and the tyres' slide itself and reads the ramps, grips and emitters that follow. Rates
// are checked at 60 and 120 frames a second with the 0.02 s physics step.
#include <gmock/gmock.h>

#include <cmath>
#include <string>

#include "engine/gui.h"
#include "engine/screen.h"
#include "platform/core/draw_list.h"
#include "tests/vehicle/keyboard_car_fixture.h"

namespace testing_support {
namespace {
using engine::Vector3;
using nlohmann::json;
using ::testing::FloatNear;

// A velocity of `speed` m/s, `degrees` to the right of the car's nose (which points +z).
Vector3 Travel(float speed, float degrees) {
    // The angle is measured from +z toward +x, so the sine goes to x: Travel(20, 30) is about (10,
    // 0, 17.3).
    float a = degrees * engine::kDeg2Rad;
    return {speed * std::sin(a), 0, speed * std::cos(a)};
}

// Runs each test at both frame rates. Run hides the base version so that the rate under test is
// used without being passed in.
class BenchTest : public KeyboardCarTest, public ::testing::WithParamInterface<float> {
  protected:
    // Tests with several cases also call this themselves, after TearDown, to get a fresh scene
    // between cases. The closing frame lets the components run once before a test sets its values.
    void SetUp() override {
        KeyboardCarTest::SetUp();
        LoadBench();
        Frame(dt());
    }
    float dt() const { return GetParam(); }
    // Returned by value, so a reading taken earlier does not change as later frames run.
    CarController::Ramps ramps() const { return car().ramps(); }
    void Run(float seconds) { KeyboardCarTest::Run(seconds, dt()); }
    // How fast a ramp moves (per second) over the next `frames` frames.
    float Rate(float CarController::Ramps::*ramp, int frames = 1) {
        // The result is a signed average, negative for a falling ramp. A ramp that reaches its end
        // stop within the measured frames would read too slow, so callers start with enough room
        // left.
        float before = ramps().*ramp;
        Step(frames, dt());
        return (ramps().*ramp - before) / (static_cast<float>(frames) * dt());
    }
};

INSTANTIATE_TEST_SUITE_P(FrameRates, BenchTest, ::testing::Values(1.0f / 60, 1.0f / 120),
                         [](const auto& info) {
                             // Gives test names such as 60Hz. Rounding is needed because 1 divided
                             // by a float 1/60 need not be exactly 60, and a test name may not
                             // hold a decimal point.
                             return std::to_string(std::lround(1 / info.param)) + "Hz";
                         });

// ---- steering

TEST_P(BenchTest, HoldingBothArrowsSteersRight) {
    Down("left");
    Down("right");
    // Cancelling arrows would leave the steering at 0, and a win for left would make it negative.
    Run(0.3f);
    // Away from the centre at a standstill: 1 / steerTime per second.
    EXPECT_THAT(ramps().steering, FloatNear(0.3f / 1.2f, 0.01f));
}

TEST_P(BenchTest, LettingGoAtFullLockFirstReturnsAtAboutEightPerSecond) {
    Down("right");
    // Full lock takes 1.2 s at a standstill, so 1.5 s is enough to reach the stop at exactly 1.
    Run(1.5f);
    ASSERT_EQ(ramps().steering, 1);
    Up("right");
    // Below 1 m/s the straight-ahead is the target: (1 / 0.6) × (1 × 4 + 1) ≈ 8.33 per second.
    float first = -Rate(&CarController::Ramps::steering);
    EXPECT_THAT(first, FloatNear(25.0f / 3, 0.01f));
    // The second frame starts from a smaller steering value. At 60 Hz that is about 1 - 8.33 / 60
    // = 0.861, which gives (0.861 × 4 + 1) / 0.6 ≈ 7.4 per second.
    EXPECT_LT(-Rate(&CarController::Ramps::steering), first) << "the speed-up shrinks toward 0";
    Run(0.5f);
    EXPECT_EQ(ramps().steering, 0) << "and stops at the centre";
}

TEST_P(BenchTest, SteeringAwayGetsSlowerWithSpeedButReturningDoesNot) {
    // The time to full lock grows by 0.1 s for each m/s: 1.2 s at rest, and 1.2 + 20 × 0.1 = 3.2 s
    // at 20 m/s.
    struct Case {
        float speed;
        float away;  // per second from the centre
    } cases[] = {{0, 1 / 1.2f}, {20, 1 / 3.2f}};
    for (const Case& c : cases) {
        // The address test is false just for the first case, which uses the scene SetUp already
        // made. The later ones rebuild it, so keys held and ramps left over from the case before
        // are gone.
        if (&c != cases) TearDown(), SetUp();
        body().SetVelocity(Travel(c.speed, 0));
        Down("right");
        EXPECT_THAT(Rate(&CarController::Ramps::steering), FloatNear(c.away, 1e-3f))
            << c.speed << " m/s";
        // Returning is measured from about halfway, where the expected rate is near (0.5 × 4 + 1)
        // / 0.6 = 5 per second, whatever the speed.
        while (ramps().steering < 0.5f)
            Frame(dt());
        Up("right");
        // Back toward the centre: (1 / 0.6) × (steering × 4 + 1) at any speed.
        float from = ramps().steering;
        // The starting value was read before this frame, because the rate depends on where the
        // steering stood when the frame began.
        EXPECT_THAT(-Rate(&CarController::Ramps::steering), FloatNear((from * 4 + 1) / 0.6f, 1e-2f))
            << c.speed << " m/s";
    }
}

TEST_P(BenchTest, SteeringTowardTheTravelIsSpedUpAndAwayFromItIsNot) {
    // 10 m/s, 20 degrees right of the nose: the wheels (30 degrees at full lock) would point
    // along the travel at a steering of 20 / 30.
    float optimal = 2.0f / 3;
    // At 10 m/s this is 1 / 2.2 ≈ 0.455 per second. Steering right multiplies it by 2/3 × 4 + 1 ≈
    // 3.67, giving about 1.67; steering left keeps the plain 0.455, with a minus sign for the
    // direction.
    float base = 1 / (1.2f + 10 * 0.1f);
    struct Case {
        const char* key;
        float rate;
    } cases[] = {{"right", base * (optimal * 4 + 1)}, {"left", -base}};
    for (const Case& c : cases) {
        if (&c != cases) TearDown(), SetUp();
        body().SetVelocity(Travel(10, 20));
        Down(c.key);
        EXPECT_THAT(Rate(&CarController::Ramps::steering), FloatNear(c.rate, 1e-3f)) << c.key;
    }
}

// ---- throttle and brake

TEST_P(BenchTest, TractionControlAndShiftSetTheThrottleRate) {
    // The throttle's rate depends on grip, on the traction control setting and on which keys are
    // held. The last two rows differ just in slip, 0.15 against 0.25, and so fall on either side
    // of the limit between the gentle and the quick release.
    struct Case {
        bool tractionControl;
        float slip;
        std::vector<const char*> keys;
        float rate;  // per second
    } cases[] = {
        {true, 0, {"up"}, 1},                   // grip: 1 / throttleTime
        {true, 0.1f, {"up"}, -2},               // slipping: cut at 1 / throttleReleaseTime
        {true, 0.5f, {"up"}, -2},               //
        {false, 0.15f, {"up"}, 0.1f},           // no traction control: 1 / throttleTimeTraction
        {true, 0.5f, {"left shift"}, 1},        // Shift bypasses it, no arrow needed
        {true, 0.5f, {"left shift", "up"}, 1},  //
        {true, 0.15f, {}, -2},                  // let go with grip: 1 / throttleReleaseTime
        {true, 0.25f, {}, -10},                 // let go slipping: 1 / throttleReleaseTimeTraction
    };
    for (const Case& c : cases) {
        if (&c != cases) TearDown(), SetUp();
        Down("up");
        // Halfway leaves room in both directions. The fastest case, -10 per second over two frames
        // at 60 Hz, takes off 0.33, so the ramp does not hit 0 while it is measured.
        Run(0.5f);  // the throttle about halfway
        Up("up");
        Frame(dt());
        // Set after the run-up, so each case starts measuring from the same throttle. The slip
        // ratio stays as written because the drivetrain is disabled.
        car().tractionControl = c.tractionControl;
        drivetrain().slipRatio = c.slip;
        for (const char* k : c.keys)
            Down(k);
        EXPECT_THAT(Rate(&CarController::Ramps::throttle, 2), FloatNear(c.rate, 1e-3f))
            << "slip " << c.slip << ", traction control " << c.tractionControl << ", "
            << c.keys.size() << " keys";
    }
}

TEST_P(BenchTest, TheDriversRequestStaysWhereItWasWhenEveryKeyIsUp) {
    Down("up");
    Run(0.4f);
    Up("up");
    // The request climbs at 1 per second, so 0.4 s of the up arrow leaves it at 0.4.
    float request = ramps().throttleInput;
    EXPECT_THAT(request, FloatNear(0.4f, 0.01f));
    Run(1);
    // Exact equality is meant: with no key down the request is left untouched, while the throttle
    // itself falls off on release.
    EXPECT_EQ(ramps().throttleInput, request);
    EXPECT_EQ(drivetrain().throttleInput, request);
    Down("down");
    Run(0.1f);
    // The down arrow carries on from the held 0.4 and takes off 0.1 in 0.1 s; it does not start
    // again from 0.
    EXPECT_THAT(ramps().throttleInput, FloatNear(0.3f, 0.01f));
}

TEST_P(BenchTest, BrakingZeroesTheThrottleAndBuildsTheBrakeOverOneSecond) {
    Down("up");
    Run(0.6f);
    Up("up");
    Down("down");
    Frame(dt());
    // The throttle was at about 0.6, and its ordinary release of 2 per second would need 0.3 s, so
    // a 0 after one frame shows that braking cuts it outright.
    EXPECT_EQ(ramps().throttle, 0);
    EXPECT_EQ(drivetrain().throttle, 0);
    EXPECT_THAT(ramps().brake, FloatNear(dt(), 1e-5f));
    // One frame of the second has already run, so this adds the remaining 59 at 60 Hz, or 119 at
    // 120 Hz.
    Run(1 - dt());
    EXPECT_THAT(ramps().brake, FloatNear(1, 1e-4f));
    for (int i = 0; i < 4; ++i)
        EXPECT_THAT(wheel(i).brake, FloatNear(1, 1e-4f)) << i;
    Up("down");
    // The brake must be back at 0 before the slipping case, since a full brake could not show how
    // fast it builds.
    Run(1);
    ASSERT_EQ(ramps().brake, 0);
    // Slipping, it builds ten times slower (1 / throttleTimeTraction).
    drivetrain().slipRatio = 0.3f;
    Down("down");
    EXPECT_THAT(Rate(&CarController::Ramps::brake, 4), FloatNear(0.1f, 1e-3f));
}

TEST_P(BenchTest, InTheAutomaticsReverseTheArrowsSwap) {
    // Gear 0 is reverse and gear 1 the first forward gear. The last two rows hold the gear at 0
    // with the automatic off, which shows that the swap needs both conditions.
    struct Case {
        bool automatic;
        int gear;
        const char* key;
        bool accelerates;  // else brakes
    } cases[] = {
        {true, 0, "down", true}, {true, 0, "up", false},     // automatic reverse: swapped
        {true, 1, "up", true},   {true, 1, "down", false},   //
        {false, 0, "up", true},  {false, 0, "down", false},  // reverse by hand: not swapped
    };
    for (const Case& c : cases) {
        if (&c != cases) TearDown(), SetUp();
        drivetrain().automatic = c.automatic;
        drivetrain().gear = c.gear;
        Down(c.key);
        Run(0.25f);
        std::string what = std::string(c.key) + " in gear " + std::to_string(c.gear) +
                           (c.automatic ? ", automatic" : ", by hand");
        // The sign of the request tells what the driver wants, not which arrow is down: in the
        // automatic's reverse the down arrow gives a positive one.
        if (c.accelerates) {
            EXPECT_THAT(ramps().throttle, FloatNear(0.25f, 0.01f)) << what;
            EXPECT_GT(ramps().throttleInput, 0) << what;
        } else {
            EXPECT_THAT(ramps().brake, FloatNear(0.25f, 0.01f)) << what;
            EXPECT_LT(ramps().throttleInput, 0) << what;
        }
    }
}

// ---- shifting by hand and the hand brake

TEST_P(BenchTest, AShiftByHandFadesTheThrottleBackInOverPointEightSeconds) {
    Down("up");
    // Longer than the one second the throttle needs, so the drivetrain's value afterwards shows
    // the fade alone.
    Run(1.2f);
    ASSERT_EQ(ramps().throttle, 1);
    int gear = drivetrain().gear;
    Down("a");
    Frame(dt());
    // Released after a single frame, so the key gives one shift.
    Up("a");
    EXPECT_EQ(drivetrain().gear, gear + 1);
    EXPECT_EQ(drivetrain().throttle, 1) << "the frame of the shift keeps the old fade";
    Frame(dt());
    EXPECT_THAT(drivetrain().throttle, FloatNear(dt() / 0.8f, 1e-4f)) << "then starts from 0";
    // Together with the frame before it this makes 0.4 s of fade, half of 0.8 s, hence 0.5.
    Run(0.4f - dt());
    EXPECT_THAT(drivetrain().throttle, FloatNear(0.5f, 1e-3f));
    Run(0.4f);
    EXPECT_EQ(drivetrain().throttle, 1);
}

TEST_P(BenchTest, ZInReverseChangesNoGearButStillRestartsTheFade) {
    // With the automatic on, the up arrow would brake in gear 0 and there would be no throttle to
    // fade.
    drivetrain().automatic = false;
    drivetrain().gear = 0;
    Down("up");
    Run(1.2f);
    Down("z");
    Frame(dt());
    Up("z");
    Frame(dt());
    EXPECT_EQ(drivetrain().gear, 0);
    // The throttle had reached full, so a value this small can come just from the fade starting
    // over.
    EXPECT_THAT(drivetrain().throttle, FloatNear(dt() / 0.8f, 1e-4f));
}

TEST_P(BenchTest, TheHandBrakeTakesOneSecondOnAndOneOff) {
    Down("space");
    Run(0.5f);
    EXPECT_THAT(ramps().handbrake, FloatNear(0.5f, 1e-4f));
    Run(0.5f);
    EXPECT_THAT(ramps().handbrake, FloatNear(1, 1e-4f));
    // A rear wheel is checked to see that the ramp is passed on to the wheels and not just kept in
    // the controller.
    EXPECT_THAT(wheel(3).handbrake, FloatNear(1, 1e-4f));
    Up("space");
    Run(0.5f);
    EXPECT_THAT(ramps().handbrake, FloatNear(0.5f, 1e-4f));
    Run(0.5f);
    EXPECT_THAT(ramps().handbrake, FloatNear(0, 1e-5f));
}

// ---- the read-out

class ReadOutTest : public KeyboardCarTest {
  protected:
    void SetUp() override {
        KeyboardCarTest::SetUp();
        LoadBench();
        Frame();
    }
    // Reads the text out of the draw commands, so it sees what was sent to be drawn and not the
    // controller's own state.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const engine::DrawCommand& c : engine_->ui().drawList().commands())
            if (c.kind == engine::DrawCommand::Kind::Text) out.push_back(c.text);
        return out;
    }
    // Takes a point in GUI pixels from the top left, scales it to screen pixels and flips it
    // within a height of 720, since pointer input counts from the bottom. Press and release get a
    // frame each, so that the GUI sees the button down and then up.
    void ClickAt(engine::Vector2 gui) {
        float scale = eng().ui().gui().frameScale();  // GUI to screen pixels
        eng().input().PointerMove(engine::Screen::FlipY(gui * scale, 720));
        eng().input().PointerButton(0, true);
        Frame();
        eng().input().PointerButton(0, false);
        Frame();
    }
};

TEST_F(ReadOutTest, ShowsTheSpeedInKilometresAnHourAsAPlainDecimal) {
    // The factor is 3.6. Whole results carry no decimal point (2.5 gives 9), 124.44408 is cut to
    // seven digits, and a tiny value is written out without an exponent.
    struct Case {
        float metresPerSecond;
        const char* text;
    } cases[] = {{0, "km/h: 0"},
                 {2.5f, "km/h: 9"},
                 {1.25f, "km/h: 4.5"},
                 {34.5678f, "km/h: 124.4441"},
                 {1e-6f, "km/h: 0.0000036"}};
    for (const Case& c : cases) {
        body().SetVelocity({0, 0, c.metresPerSecond});
        Frame();
        EXPECT_THAT(Texts(), ::testing::Contains(std::string(c.text))) << c.metresPerSecond;
    }
}

TEST_F(ReadOutTest, TheToggleSwitchesTractionControl) {
    EXPECT_THAT(Texts(),
                ::testing::Contains(std::string("Traction Control (bypassed by shift key)")));
    ASSERT_TRUE(car().tractionControl);
    // The two clicks share a row but lie 140 pixels apart, and both hit the same toggle: the first
    // turns it off, the second on again.
    ClickAt({10, 90});
    EXPECT_FALSE(car().tractionControl);
    ClickAt({150, 90});
    EXPECT_TRUE(car().tractionControl);
}

// ---- traction assist

class TractionAssistTest : public KeyboardCarTest {
  protected:
    void SetUp() override {
        KeyboardCarTest::SetUp();
        LoadBench();
        // The controller off too, so the test steers the wheels itself.
        engine::Find("Car")->GetComponent<CarController>()->SetEnabled(false);
        // Runs the remaining components once, so a test starts from an assist that has already had
        // a frame.
        Frame();
    }
    TractionHelper& helper() const { return *engine::Find("Car")->GetComponent<TractionHelper>(); }
};

TEST_F(TractionAssistTest, CounterSteeringLowersTheFrontGripWithTheYawRate) {
    // The counter-steering rows follow 1 - |yaw| / 10, held at 0 from below: 2.5 rad/s gives 0.75,
    // 5 gives 0.5, and 14 gives 0 instead of -0.4. How far the wheels are turned does not enter,
    // since 0.5 and 1 lie on the same line.
    struct Case {
        float speed, degrees;  // the travel, to the right of the nose
        float yaw;             // rad/s
        float steering;
        float grip;
    } cases[] = {
        {20, 0, 5, 1, 1},         // straight ahead: no drift angle
        {0, 0, 5, 1, 1},          // standing
        {20, 30, 5, 0, 1},        // wheels straight
        {20, 30, 5, 0.5f, 0.5f},  // sliding right, steered right: 5 rad/s halves it
        {20, 30, 5, -0.5f, 1},    // ... steered left: not counter-steering
        {20, -30, 5, -0.5f, 0.5f}, {20, 30, -5, 0.5f, 0.5f},  // either way round
        {20, 30, 2.5f, 1, 0.75f},  {20, 30, 10, 1, 0},       {20, 30, 14, 1, 0},
    };
    for (const Case& c : cases) {
        if (&c != cases) TearDown(), SetUp();
        body().SetVelocity(Travel(c.speed, c.degrees));
        body().SetAngularVelocity({0, c.yaw, 0});
        // These stay as written through the frame because the controller, which would set them
        // from the keys, is disabled.
        wheel(0).steering = wheel(1).steering = c.steering;
        Frame();
        std::string what = std::to_string(c.degrees) + " degrees, yaw " + std::to_string(c.yaw) +
                           ", steering " + std::to_string(c.steering);
        EXPECT_THAT(wheel(0).grip, FloatNear(c.grip, 0.01f)) << what;
        EXPECT_EQ(wheel(1).grip, wheel(0).grip) << what;
        EXPECT_EQ(wheel(2).grip, 1) << "the rear is left alone";
    }
}

TEST_F(TractionAssistTest, TheDriftAngleIsNegativeWithTheTravelRightOfTheNose) {
    body().SetVelocity(Travel(15, 30));
    Frame();
    // The angle is in radians, so 30 degrees to the right reads about -0.524.
    EXPECT_THAT(helper().driftAngle(), FloatNear(-30 * engine::kDeg2Rad, 1e-3f));
    body().SetVelocity(Travel(15, -10));
    Frame();
    EXPECT_THAT(helper().driftAngle(), FloatNear(10 * engine::kDeg2Rad, 1e-3f));
}

// A car set up without what it needs says what is missing in one line: no steered first
// wheel and the car is not driven at all (the up arrow moves it nowhere); no front wheel and
// the assist does nothing.
TEST_F(KeyboardCarTest, ACarMissingAPartNamesItAndTheCarWithoutSteeringDoesNotDrive) {
    LoadCar(json::array({{{"type", "CarController"}, {"wheels", json::array()}},
                         {{"type", "TractionHelper"}, {"front", json::array()}}}));
    Down("up");
    Run(2);
    EXPECT_LT(Kmh(), 1);
    EXPECT_THAT(errors,
                ::testing::UnorderedElementsAre(
                    "CarController on \"Car\": wheels[0] must be a steered Wheel; the car does "
                    "not drive",
                    "TractionHelper on \"Car\": needs a wheel in \"front\" (it is empty)"));
    errors.clear();
}

TEST_F(KeyboardCarTest, FrontWheelsWithDifferentGripsAllGetEntryZerosGripFromTheStart) {
    // The two grips differ on purpose: equal ones could not show which wheel the shared starting
    // value is taken from. It is the front left's 0.8, and the front right's 1.2 is lost.
    LoadBench({{{"path", "Wheel FL"}, {"type", "Wheel"}, {"grip", 0.8}},
               {{"path", "Wheel FR"}, {"type", "Wheel"}, {"grip", 1.2}}});
    Frame();
    EXPECT_EQ(wheel(0).grip, 0.8f);
    EXPECT_EQ(wheel(1).grip, 0.8f);
}

// ---- engine and skid sound

class SoundTest : public KeyboardCarTest {
  protected:
    void SetUp() override {
        KeyboardCarTest::SetUp();
        LoadBench();
        Frame();
    }
    SoundController& sound() const { return *engine::Find("Car")->GetComponent<SoundController>(); }
    // What the speakers were last told about an emitter.
    engine::AudioSourceParams Heard(const engine::AudioSource* source) const {
        // The recorder keeps the updates in order, so the last one holds the current settings.
        // With no update yet, default parameters are returned.
        auto updates = media.audio.Of(engine::RecordingAudio::Kind::Update, source->sourceId());
        return updates.empty() ? engine::AudioSourceParams{} : updates.back().params;
    }
    // Gives the four wheels the same slide, so the car's combined figure comes out as that value
    // too.
    void SlideAt(float metresPerSecond) {
        for (int i = 0; i < 4; ++i)
            wheel(i).slipVelocity = metresPerSecond;
    }
};

TEST_F(SoundTest, TwoLoopingEmittersStartSilentOnTheCar) {
    const engine::AudioSource* emitters[] = {sound().engineEmitter(), sound().skidEmitter()};
    const char* clips[] = {"audio/engine_loop.wav", "audio/skid_loop.wav"};
    // Each by its own path, the engine's first among the car's children.
    const char* paths[] = {"Car/audio", "Car/audio skid"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(emitters[i], nullptr);
        const engine::SceneObject& holder = emitters[i]->object();
        EXPECT_EQ(engine::Find(paths[i]), &holder);
        EXPECT_EQ(holder.transform().parent(), &engine::Find("Car")->transform());
        EXPECT_EQ(holder.transform().localPosition(), Vector3::Zero());
        EXPECT_TRUE(emitters[i]->loop);
        EXPECT_TRUE(emitters[i]->isPlaying());
        auto plays = media.audio.Of(engine::RecordingAudio::Kind::Play, emitters[i]->sourceId());
        ASSERT_EQ(plays.size(), 1u) << clips[i];
        EXPECT_EQ(plays[0].clip, clips[i]);
        EXPECT_EQ(plays[0].params.volume, 0) << "silent until the first frame sets it";
        EXPECT_TRUE(plays[0].params.loop);
    }
}

TEST_F(SoundTest, EnginePitchFollowsTheRevsAndItsVolumeTheThrottle) {
    // Otherwise the controller would write its own throttle over the one each case sets.
    engine::Find("Car")->GetComponent<CarController>()->SetEnabled(false);
    // Pitch runs in a line from 0.5 to 1.8 over the rev range and volume from 0.4 to 1 with the
    // throttle, so the halfway case gives 0.5 + 0.65 = 1.15 and 0.4 + 0.3 = 0.7.
    struct Case {
        float rpmShare, throttle;
        float pitch, volume;
    } cases[] = {{0, 0, 0.5f, 0.4f}, {1, 1, 1.8f, 1}, {0.5f, 0.5f, 1.15f, 0.7f}};
    for (const Case& c : cases) {
        drivetrain().rpm = c.rpmShare * drivetrain().maxRPM;
        drivetrain().throttle = c.throttle;
        Frame();
        engine::AudioSourceParams heard = Heard(sound().engineEmitter());
        EXPECT_THAT(heard.pitch, FloatNear(c.pitch, 1e-5f)) << c.rpmShare;
        EXPECT_THAT(heard.volume, FloatNear(c.volume, 1e-5f)) << c.throttle;
    }
}

TEST_F(SoundTest, SkidVolumeFollowsHowFastTheTyresSlideEitherWay) {
    // Silent up to 2.5 m/s, then rising by 0.2 for each m/s to full at 7.5: a slide of 6 gives (6
    // - 2.5) / 5 = 0.7.
    struct Case {
        float slide, volume;
    } cases[] = {{0, 0},    {2.5f, 0}, {5, 0.5f},  {-5, 0.5f},
                 {6, 0.7f}, {7.5f, 1}, {-7.5f, 1}, {20, 1}};
    for (const Case& c : cases) {
        SlideAt(c.slide);
        Frame();
        // The car's figure keeps its sign; the direction is dropped when the volume is worked out.
        EXPECT_THAT(car().slipVelo(), FloatNear(c.slide, 1e-5f));
        EXPECT_THAT(Heard(sound().skidEmitter()).volume, FloatNear(c.volume, 1e-5f)) << c.slide;
    }
}

TEST_F(SoundTest, TheEngineQuietensToItsIdleVolumeAtAShiftByHand) {
    Down("up");
    Run(1.2f);
    EXPECT_THAT(Heard(sound().engineEmitter()).volume, FloatNear(1, 1e-5f));
    Down("a");
    Frame();
    Up("a");
    Frame();
    // One frame of the fade has already passed: at 1/60 s the throttle is about 0.021, which puts
    // the volume near 0.4125, inside the tolerance.
    EXPECT_THAT(Heard(sound().engineEmitter()).volume, FloatNear(0.4f, 0.02f));
    // Covers the whole 0.8 s fade, with the up arrow still held.
    Run(0.8f);
    EXPECT_THAT(Heard(sound().engineEmitter()).volume, FloatNear(1, 1e-5f));
}

}  // namespace
}  // namespace testing_support
