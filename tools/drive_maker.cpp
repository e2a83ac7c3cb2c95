// drive_maker: makes the scripted playthroughs of the pickup levels (tests/drives). It plays
// a level through the headless runner in a closed loop, steering at the next pickup still
// standing with the keys or with the on-screen controls, and writes every key and touch it
// used in the scripted-input format, frame by frame. A run with the same --dt replays the
// file open-loop to the same end, since the runner is deterministic; a change to a vehicle's
// tuning or to the level can break a drive, and the drive is then made again:
//
//   drive_maker --scene PickupCar --controls touch --hz 120 --out tests/drives/x.jsonl
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <string>

#include "app/runner.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "game/RegisterTypes.h"
#include "packages/virtual_input/VirtualControls.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace {

using engine::TouchPhase;
using engine::Vector2;
using engine::Vector3;
using nlohmann::json;

struct Style {
    std::string vehicle;  // the player's object
    float cruise;         // m/s held on the way
    float fullLockError;  // degrees of heading error that ask for full steering
};

const std::map<std::string, Style> kStyles = {
    {"car", {"Car", 13, 10}},
    {"bike", {"Bike", 8, 12}},
};

class Autopilot final : public throttle::FrameDriver {
  public:
    Autopilot(std::string level, Style style, bool touch, float dt, std::ofstream& out)
        : level_(std::move(level)), style_(std::move(style)), touch_(touch), dt_(dt), out_(out) {}

    bool Attach(engine::Engine& e) override {
        media_.Install(e);  // as the runner does, so the replay sees the same frames
        return true;
    }

    bool RunFrame(engine::Engine& e, int64_t frame) override {
        frame_ = frame;
        bool inLevel = engine::SceneManager::activeScene().name() == level_;
        if (inLevel) Drive(e);
        if (!inLevel && ++framesAfter_ > kFramesAfterEnd) return false;
        e.Frame(dt_);
        return true;
    }

    bool finished() const { return framesAfter_ > 0; }

  private:
    static constexpr int kFramesAfterEnd = 5;
    static constexpr int kSteerFinger = 0, kPedalFinger = 1;

    void Drive(engine::Engine& e) {
        engine::SceneObject* vehicle = engine::Find(style_.vehicle);
        engine::SceneObject* pickups = engine::Find("Pickups");
        if (!vehicle || !pickups) return;
        engine::Transform* next = nullptr;
        for (engine::Transform* p : pickups->transform().children())
            if (p->object().activeSelf()) {
                next = p;
                break;
            }
        if (!next) return;
        const engine::Transform& t = vehicle->transform();
        Vector3 to = next->position() - t.position();
        Vector3 ahead = t.forward();
        float heading = std::atan2(ahead.x, ahead.z) * engine::kRad2Deg;
        float error = engine::DeltaAngle(heading, std::atan2(to.x, to.z) * engine::kRad2Deg);
        float steer = std::clamp(error / style_.fullLockError, -1.0f, 1.0f);
        float speed = engine::Dot(vehicle->GetComponent<engine::Rigidbody>()->velocity(), ahead);
        bool gas = speed < style_.cruise;
        if (touch_)
            Touches(e, steer, gas);
        else
            Keys(e, steer, gas);
    }

    // Arrow keys: full lock one way or the other past a quarter of the stick; the engine
    // ramps the axis, so short presses steer a little.
    void Keys(engine::Engine& e, float steer, bool gas) {
        std::string side = steer > 0.25f ? "right" : (steer < -0.25f ? "left" : "");
        if (side != steerKey_) {
            if (!steerKey_.empty()) Key(e, steerKey_, false);
            if (!side.empty()) Key(e, side, true);
            steerKey_ = side;
        }
        if (gas != gasHeld_) Key(e, "up", gas);
        gasHeld_ = gas;
    }

    void Key(engine::Engine& e, const std::string& key, bool down) {
        if (down)
            e.input().KeyDown(key);
        else
            e.input().KeyUp(key);
        Write({{down ? "down" : "up", key}});
    }

    // The on-screen controls: one thumb steers (the arrows of the car's layout, the stick of
    // the bike's), the other holds the gas.
    void Touches(engine::Engine& e, float steer, bool gas) {
        auto& live = VirtualInput::VirtualControls::live();
        if (live.empty()) return;
        VirtualInput::VirtualControls& c = *live.back();
        engine::Rect stick = c.ControlRect("Steer");
        if (stick.width > 0) {
            // Down on the stick's middle, then rolled to where it reads the steering.
            bool down = fingers_.count(kSteerFinger) > 0;
            Finger(e, kSteerFinger, down ? c.StickPoint("Steer", steer) : stick.center(), true);
        } else {
            const char* side = steer > 0.25f ? "Right" : (steer < -0.25f ? "Left" : nullptr);
            Finger(e, kSteerFinger, side ? c.ControlRect(side).center() : Vector2{},
                   side != nullptr);
        }
        Finger(e, kPedalFinger, c.ControlRect("Gas").center(), gas);
    }

    // Puts a finger down at `at`, moves it there, or lifts it, as the wish changes.
    void Finger(engine::Engine& e, int finger, Vector2 at, bool down) {
        at = {std::round(at.x), std::round(at.y)};
        auto it = fingers_.find(finger);
        bool isDown = it != fingers_.end();
        if (down && (!isDown || !(it->second == at))) {
            Touch(e, finger, isDown ? TouchPhase::Moved : TouchPhase::Began, at);
            fingers_[finger] = at;
        } else if (!down && isDown) {
            Touch(e, finger, TouchPhase::Ended, it->second);
            fingers_.erase(it);
        }
    }

    void Touch(engine::Engine& e, int finger, TouchPhase phase, Vector2 at) {
        static const char* kPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
        e.input().TouchEvent(finger, phase, at);
        Write({{"touch", finger},
               {"phase", kPhases[static_cast<int>(phase)]},
               {"x", at.x},
               {"y", at.y}});
    }

    void Write(json event) {
        json line = {{"frame", frame_}};
        line.update(event);
        out_ << line.dump() << '\n';
    }

    std::string level_;
    Style style_;
    bool touch_;
    float dt_;
    std::ofstream& out_;
    engine::HeadlessMedia media_;
    int64_t frame_ = 0;
    int framesAfter_ = 0;
    std::string steerKey_;
    bool gasHeld_ = false;
    std::map<int, Vector2> fingers_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Makes a scripted playthrough of a pickup level"};
    std::string scene, vehicle = "car", controls = "keys", out;
    int hz = 60;
    int64_t frames = 12000;
    app.add_option("--scene", scene, "The level (a build-list name)")->required();
    app.add_option("--vehicle", vehicle, "car or bike")->check(CLI::IsMember({"car", "bike"}));
    app.add_option("--controls", controls, "keys or touch")
        ->check(CLI::IsMember({"keys", "touch"}));
    app.add_option("--hz", hz, "Frames a second (the runner's --dt is 1 / this)")
        ->check(CLI::Range(10, 1000));
    app.add_option("--frames", frames, "Give up after this many frames");
    app.add_option("--out", out, "The scripted input to write")->required();
    CLI11_PARSE(app, argc, argv);
    const double dt = 1.0 / hz;

    RegisterAllTypes(engine::Registry::Get());
    std::ofstream file(out);
    if (!file) {
        std::fprintf(stderr, "drive_maker: cannot write %s\n", out.c_str());
        return 2;
    }
    file << "# " << scene << " driven with the "
         << (controls == "touch" ? "on-screen controls" : "keys") << " at " << hz
         << " frames a second (--dt " << std::setprecision(12) << dt << ");\n"
         << "# made by tools/drive_maker in a closed loop, replayed open-loop.\n";
    throttle::RunOptions run;
    run.scene = scene;
    run.frames = frames;
    run.dt = dt;
    run.contentDir = throttle::FindContentDir(argv[0]);
    Autopilot pilot(scene, kStyles.at(vehicle), controls == "touch", static_cast<float>(dt), file);
    int code = throttle::RunHeadless(run, &pilot);
    if (code != 0) return code;
    if (!pilot.finished()) {
        std::fprintf(stderr, "drive_maker: %s did not end within %lld frames\n", scene.c_str(),
                     static_cast<long long>(frames));
        return 1;
    }
    return 0;
}
