// The keyboard car's level played through the headless runner with the recorded drive of
// tests/drives/keyboard-car.jsonl, at 60 and at 120 frames a second (the same drive in game
// time). A frame driver puts the recording sound backend on the engine and writes down,
// every frame, the gear, the engine speed and what the speakers were told, so the test can
// follow the shifts, the reverse and back, the engine's pitch and the skid.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "engine/scene.h"
#include "packages/vehicle_physics/Drivetrain.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"
#include "tests/engine/run_fixture.h"
#include "tests/game/camera_view.h"
#include "vehicle/SoundController.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Sample {
    int gear = 0;
    float rpm = 0, maxRpm = 1, forward = 0;  // forward: m/s along the car's nose
    float pitch = 0, engineVolume = 0, skidVolume = 0;
    // Degrees on the ground plane: the main camera's forward to the car's travel, and the
    // camera's turn since the last frame.
    float cameraToTravel = 0, cameraTurn = 0;
};

// Runs each frame at a fixed step and samples the car once the frame is drawn.
class RecordingDriver : public throttle::FrameDriver {
  public:
    explicit RecordingDriver(float dt) : dt_(dt) {}
    bool Attach(engine::Engine& engine) override {
        media_.Install(engine);
        return true;
    }
    bool RunFrame(engine::Engine& engine, int64_t) override {
        engine.Frame(dt_);
        samples.push_back(Take());
        if (const engine::Camera* camera = engine::Camera::main()) {
            const engine::Vector3 forward = camera->transform().forward();
            if (samples.size() > 1)
                samples.back().cameraTurn = testing_support::FlatAngle(forward, lastForward_);
            lastForward_ = forward;
        }
        return true;
    }
    std::vector<Sample> samples;

  private:
    Sample Take() const {
        Sample s;
        engine::SceneObject* car = engine::Find("Car");
        if (!car) return s;
        const Drivetrain& d = *car->GetComponent<Drivetrain>();
        s.gear = d.gear;
        s.rpm = d.rpm;
        s.maxRpm = d.maxRPM;
        s.forward = engine::Dot(car->GetComponent<engine::Rigidbody>()->velocity(),
                                car->transform().forward());
        const SoundController& sound = *car->GetComponent<SoundController>();
        s.pitch = Heard(sound.engineEmitter()).pitch;
        s.engineVolume = Heard(sound.engineEmitter()).volume;
        s.skidVolume = Heard(sound.skidEmitter()).volume;
        if (const engine::Camera* camera = engine::Camera::main())
            s.cameraToTravel = testing_support::FlatAngle(
                camera->transform().forward(), car->GetComponent<engine::Rigidbody>()->velocity());
        return s;
    }
    engine::AudioSourceParams Heard(const engine::AudioSource* source) const {
        auto updates = media_.audio.Of(engine::RecordingAudio::Kind::Update, source->sourceId());
        return updates.empty() ? engine::AudioSourceParams{} : updates.back().params;
    }

    float dt_;
    engine::Vector3 lastForward_;
    engine::HeadlessMedia media_;
};

class KeyboardCarDrive : public testing_support::RunTest,
                         public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = THROTTLE_CONTENT_DIR;
        options.scene = "Proving Ground";
        options.input = ScaledDrive(GetParam() / 60);
        options.frames = 1200 * GetParam() / 60;
    }
    int PerSecond() const { return GetParam(); }
    // The recorded drive with its frame numbers scaled to this frame rate.
    fs::path ScaledDrive(int factor) const {
        std::ifstream in(fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives" /
                         "keyboard-car.jsonl");
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            json e = json::parse(line);
            e["frame"] = e["frame"].get<int>() * factor;
            out << e.dump() << '\n';
        }
        return Write("drive.jsonl", out.str());
    }
    // The sample at a time of the drive (seconds).
    const Sample& At(const std::vector<Sample>& s, float seconds) const {
        return s.at(static_cast<size_t>(std::lround(seconds * PerSecond())) - 1);
    }
};

INSTANTIATE_TEST_SUITE_P(FrameRates, KeyboardCarDrive, ::testing::Values(60, 120),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

TEST_P(KeyboardCarDrive, ShiftsByHandBrakesIntoReverseAndComesBackWithEngineAndSkidSound) {
    RecordingDriver driver(1.0f / static_cast<float>(PerSecond()));
    ASSERT_EQ(throttle::RunHeadless(options, &driver), 0);
    for (const json& e : Trace())
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    const std::vector<Sample>& s = driver.samples;
    ASSERT_EQ(s.size(), static_cast<size_t>(options.frames));

    // Gears: first from the start, second by hand at 3.33 s, which the automatic leaves
    // alone; reverse once the brake has stopped the car, first again once the up arrow has.
    EXPECT_EQ(At(s, 3.3f).gear, 1);
    EXPECT_EQ(At(s, 3.4f).gear, 2);
    EXPECT_EQ(At(s, 5).gear, 2);
    int firstReverse = -1, backInFirst = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (firstReverse < 0 && s[i].gear == 0) firstReverse = static_cast<int>(i);
        if (firstReverse >= 0 && backInFirst < 0 && s[i].gear == 1)
            backInFirst = static_cast<int>(i);
    }
    ASSERT_GT(firstReverse, 0) << "never went into reverse";
    ASSERT_GT(backInFirst, firstReverse) << "never came back from reverse";
    EXPECT_LT(std::fabs(s[firstReverse].forward), 0.5f) << "reverse only at a standstill";
    EXPECT_LT(std::fabs(s[backInFirst].forward), 0.5f);
    float fastestBackwards = 0;
    for (int i = firstReverse; i < backInFirst; ++i)
        fastestBackwards = std::min(fastestBackwards, s[i].forward);
    EXPECT_LT(fastestBackwards, -4) << "the down arrow drove it backwards";
    EXPECT_GT(s.back().forward, 10) << "and forward again at the end";

    // The engine's pitch follows its speed every frame, and rises with it as the car pulls
    // away in first.
    for (size_t i = 1; i < s.size(); ++i)
        ASSERT_NEAR(s[i].pitch, s[i].rpm * 1.3f / s[i].maxRpm + 0.5f, 1e-4f) << "frame " << i + 1;
    EXPECT_NEAR(At(s, 0.4f).pitch, 0.5f + 1.3f * 800 / At(s, 0.4f).maxRpm, 1e-4f) << "idle";
    EXPECT_GT(At(s, 2).pitch, At(s, 1).pitch);
    EXPECT_GT(At(s, 3.3f).pitch, At(s, 2).pitch);
    EXPECT_NEAR(At(s, 3.35f).engineVolume, 0.4f, 0.03f) << "quiet just after the shift by hand";
    EXPECT_NEAR(At(s, 6).engineVolume, 1, 1e-4f) << "full throttle";

    // The skid: silent while the tyres grip, loud while the locked rear slides.
    float loudestGripping = 0, loudestSliding = 0;
    for (float t = 1; t < 8; t += 0.05f)
        loudestGripping = std::max(loudestGripping, At(s, t).skidVolume);
    for (float t = 8.5f; t < 9.7f; t += 0.05f)
        loudestSliding = std::max(loudestSliding, At(s, t).skidVolume);
    EXPECT_LT(loudestGripping, 0.05f);
    EXPECT_GT(loudestSliding, 0.8f);
    EXPECT_EQ(s.back().skidVolume, 0);

    // The level's follow camera keeps the car in view from behind while it drives forward
    // (through the hand-brake slide too), and never snaps round, also while it reverses.
    float worstAngle = 0, worstTurn = 0;
    for (const Sample& x : s) {
        if (x.forward > testing_support::kTravelSpeed)
            worstAngle = std::max(worstAngle, x.cameraToTravel);
        worstTurn = std::max(worstTurn, x.cameraTurn);
    }
    EXPECT_LT(worstAngle, 18);
    EXPECT_LT(worstTurn, 1.5f);
}

class KeyboardCarLevel : public testing_support::RunTest {};

TEST_F(KeyboardCarLevel, TheLevelMenusTileLoadsItBehindTheLoadingScreen) {
    options.contentDir = THROTTLE_CONTENT_DIR;
    options.scene = "levelMenu";  // past the splash the game opens on
    options.input =
        Write("click.jsonl", R"({"frame": 5, "click": "Canvas/Levels/Level Proving Ground"})");
    options.frames = 40;
    ASSERT_EQ(throttle::RunHeadless(options), 0);
    std::vector<std::string> loads;
    for (const json& e : Trace()) {
        if (e["event"] == "scene_loaded") loads.push_back(e["scene"]);
        if (e["event"] == "log") {
            EXPECT_NE(e["level"], "error") << e["text"];
        }
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"levelMenu", "LoadScreen", "Proving Ground"}));
}

}  // namespace
