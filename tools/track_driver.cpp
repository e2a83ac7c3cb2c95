// Makes the scripted playthrough of a level: drives it in a closed loop against the
// deterministic headless runner (steering after a point ahead on the road's centre line,
// throttle after the speed the bends ahead allow), writes what it did as scripted input,
// then replays that file open-loop through the runner and checks that it ends the same way.
//
//   track_driver --level tools/levels/3.json --scene 5 --out tests/drives/3-keys.jsonl
//               [--touch] [--dt 0.008333] [--frames 9000] [--prefix menu-clicks.jsonl]
//               [--lateral 0] [--lookahead 1] [--grip 6]
//
// With --touch it drives with a player's thumbs: on the pedal car's four pedals (gas,
// brake, left, right), or on the motorbike's on-screen controls (a thumb on the steering
// stick, the other on gas or brake); without it with the "Horizontal" and "Vertical" axes
// of a stick. The vehicle is the level's "Car" or "Bike".
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "app/runner.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/trace.h"
#include "game/RegisterTypes.h"
#include "level/PlayerManager.h"
#include "level/respawn.h"
#include "navigation/LevelRecord.h"
#include "packages/car/MotorbikeController.h"
#include "packages/virtual_input/VirtualControls.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"
#include "platform/headless/input_script.h"
#include "tools/level_track.h"
#include "vehicle/CarControlCS.h"

namespace {

namespace fs = std::filesystem;
using levelgen::LinePoint;

constexpr double kPi = std::numbers::pi;
constexpr double kWheelBase = 2.55;  // metres, the pedal car's axles (when none is found)

// The player's vehicle of a generated level.
engine::SceneObject* FindVehicle() {
    engine::SceneObject* car = engine::Find("Car");
    return car ? car : engine::Find("Bike");
}

// Metres between the vehicle's front and rear wheels.
double WheelBase(engine::SceneObject& vehicle) {
    double front = -1e9, rear = 1e9;
    for (engine::WheelCollider* w : vehicle.GetComponentsInChildren<engine::WheelCollider>()) {
        double z = w->transform().localPosition().z;
        front = std::max(front, z), rear = std::min(rear, z);
    }
    return front > rear ? front - rear : kWheelBase;
}

struct Settings {
    fs::path level, out, prefix, manifest;
    std::string scene;
    double dt = 1.0 / 60.0;
    bool touch = false;
    int64_t frames = 9000;
    double lateral = 0;    // metres right of the centre line to drive on
    double lookahead = 1;  // scale of the steering's look-ahead distance
    double grip = 6;       // sideways acceleration the bends are taken at, m/s²
    double topSpeed = 30;  // m/s
    int verbose = 0;
};

// A finger on one of two pedals, or none.
struct Finger {
    int id;
    std::string on;  // pedal object name, "" when lifted
};

class Pilot : public throttle::FrameDriver {
  public:
    Pilot(const Settings& s, std::vector<LinePoint> line, double holdStart)
        : s_(s), line_(std::move(line)), holdStart_(holdStart) {
        std::string error;
        if (!s_.prefix.empty() && !script_.Load(s_.prefix, error)) throw std::runtime_error(error);
        if (!s_.prefix.empty()) {
            std::ifstream in(s_.prefix);
            for (std::string l; std::getline(in, l);)
                if (!l.empty() && l[0] != '#') recorded_.push_back(l);
        }
        listen_ = engine::Trace::Listen([this](std::string_view event, const nlohmann::json& f) {
            if (event == "scene_load_request" && inLevel_ && !ended_) {
                ended_ = true;
                endFrame_ = frame_;
                endsIn_ = f.contains("scene") ? f["scene"].get<std::string>()
                                              : fmt::format("#{}", f.value("buildIndex", -1));
            }
        });
    }
    ~Pilot() override { engine::Trace::Unlisten(listen_); }

    bool Attach(engine::Engine& e) override {
        media_.Install(e);
        return true;
    }

    bool RunFrame(engine::Engine& eng, int64_t frame) override {
        frame_ = frame;
        if (ended_ && frame > endFrame_ + 20) return false;
        std::string lines = Decide(eng, frame);
        std::string error;
        if (!lines.empty() && !script_.Parse(lines, "pilot", error))
            throw std::runtime_error(error);
        script_.Apply(frame, eng.input());
        eng.Frame(static_cast<float>(s_.dt));
        return true;
    }

    const std::vector<std::string>& recorded() const { return recorded_; }
    bool ended() const { return ended_; }
    int64_t endFrame() const { return endFrame_; }
    const std::string& endsIn() const { return endsIn_; }
    double progress() const { return line_[index_].distance; }
    int respawns() const { return respawns_; }

  private:
    std::string Emit(int64_t frame, const std::string& body) {
        std::string l = fmt::format("{{\"frame\": {}, {}}}", frame, body);
        recorded_.push_back(l);
        return l + "\n";
    }

    // The road point nearest the car, searched forward from the last one so a track that
    // crosses itself is not mistaken.
    void Track(engine::Vector3 p) {
        size_t best = index_;
        double bestD = 1e18;
        size_t hi = std::min(line_.size(), index_ + 60);
        for (size_t i = index_ > 5 ? index_ - 5 : 0; i < hi; ++i) {
            double d = std::hypot(line_[i].pose.p.x - p.x, line_[i].pose.p.z - p.z);
            if (d < bestD) bestD = d, best = i;
        }
        index_ = best;
    }
    // The controller's full lock, degrees, as the scene set it; on the pedals the lock the
    // car has at its speed.
    double MaxSteer(const engine::SceneObject& car) {
        if (auto* bike = car.GetComponent<MotorbikeController>())
            return std::max(0.1f, bike->SteerLimit());
        if (auto* pedalCar = car.GetComponent<CarControlCS>(); pedalCar && s_.touch)
            return std::max(0.1f, pedalCar->TouchLock());
        if (maxSteer_ > 0) return maxSteer_;
        maxSteer_ = 22;
        for (auto& c : car.components())
            for (const engine::FieldInfo& f : c->type().fields())
                if (f.name == "maxSteer") maxSteer_ = f.write(*c).get<double>();
        return maxSteer_;
    }

    size_t Nearest(engine::Vector3 p) const {
        size_t best = 0;
        double bestD = 1e18;
        for (size_t i = 0; i < line_.size(); ++i) {
            double d = std::hypot(line_[i].pose.p.x - p.x, line_[i].pose.p.y - p.y,
                                  line_[i].pose.p.z - p.z);
            if (d < bestD) bestD = d, best = i;
        }
        return best;
    }
    size_t Ahead(double metres) const {
        size_t i = index_;
        while (i + 1 < line_.size() && line_[i].distance < line_[index_].distance + metres)
            ++i;
        return i;
    }
    // The speed the road allows over the next stretch: bends by their curvature, and the
    // limits a piece asks for.
    double TargetSpeed(double speed) const {
        double target = s_.topSpeed;
        double span = 25 + 1.6 * speed;
        for (size_t i = index_ + 1;
             i < line_.size() && line_[i].distance < line_[index_].distance + span; ++i) {
            double ds = line_[i].distance - line_[i - 1].distance;
            if (ds <= 0) continue;
            double dyaw = std::abs(line_[i].pose.yaw - line_[i - 1].pose.yaw) * kPi / 180;
            double curvature = dyaw / ds;
            if (curvature > 1e-4) target = std::min(target, std::sqrt(s_.grip / curvature));
            target = std::min(target, line_[i].maxSpeed);
        }
        size_t here = Ahead(std::max(5.0, speed * 0.5));
        target = std::max(target, line_[here].minSpeed);
        return target;
    }

    std::string Decide(engine::Engine& eng, int64_t frame) {
        engine::SceneObject* car = FindVehicle();
        inLevel_ = car && eng.world().activeScene().name() == s_.scene;
        if (!inLevel_ || frame % (s_.touch ? 1 : 3) != 0) return "";
        auto* body = car->GetComponent<engine::Rigidbody>();
        engine::Vector3 p = car->transform().position();
        if (levelFrames_++ > 0 && !ended_ &&
            std::hypot(p.x - last_.x, p.y - last_.y, p.z - last_.z) > 8) {
            ++respawns_;  // put back on a checkpoint: the search starts again
            index_ = Nearest(p);
        }
        if (levelFrames_ == 1) index_ = Nearest(p), wheelBase_ = WheelBase(*car);
        last_ = p;
        engine::Vector3 f = car->transform().forward();
        engine::Vector3 v = body ? body->velocity() : engine::Vector3{};
        double speed = v.x * f.x + v.y * f.y + v.z * f.z;
        Track(p);
        if (s_.verbose && levelFrames_ % (s_.verbose > 1 ? 1 : 40) == 0)
            std::fprintf(stderr, "frame %lld: at %.1f %.1f %.1f, %.1f m/s, %.0f m along\n",
                         static_cast<long long>(frame), p.x, p.y, p.z, std::hypot(v.x, v.y, v.z),
                         line_[index_].distance);

        double steer = 0, throttle = 0;
        if (!ended_) {
            const LinePoint& t = line_[Ahead(s_.lookahead * (5 + 0.45 * std::max(speed, 0.0)))];
            double ty = t.pose.yaw * kPi / 180;
            double tx = t.pose.p.x + std::cos(ty) * s_.lateral,
                   tz = t.pose.p.z - std::sin(ty) * s_.lateral;
            double dx = tx - p.x, dz = tz - p.z;
            double fl = std::hypot(f.x, f.z);
            double fx = f.x / fl, fz = f.z / fl;
            double alpha = std::atan2(dx * fz - dz * fx, dx * fx + dz * fz);  // + to the right
            double l = std::max(3.0, std::hypot(dx, dz));
            double delta = std::atan(2 * wheelBase_ * std::sin(alpha) / l) * 180 / kPi;
            steer = std::clamp(delta / MaxSteer(*car), -1.0, 1.0);
            double target = TargetSpeed(speed);
            throttle = std::clamp((target - speed) * 0.35, -1.0, 1.0);
            if (line_[Ahead(std::max(5.0, speed * 0.5))].minSpeed > 0) throttle = 1;
            if (static_cast<double>(levelFrames_) * (s_.touch ? 1 : 3) * s_.dt < holdStart_)
                throttle = 0;
        }
        if (!s_.touch) return Stick(frame, steer, throttle);
        if (car->GetComponent<MotorbikeController>()) return BikeThumbs(frame, steer, throttle);
        return Thumbs(eng, *car, frame, steer, throttle);
    }

    std::string Stick(int64_t frame, double steer, double throttle) {
        std::string out;
        auto quant = [](double x) { return std::round(x * 20) / 20; };
        double h = quant(steer), vv = quant(throttle);
        if (h != lastH_)
            out += Emit(frame, fmt::format("\"axis\": \"Horizontal\", \"value\": {}", h)),
                lastH_ = h;
        if (vv != lastV_)
            out += Emit(frame, fmt::format("\"axis\": \"Vertical\", \"value\": {}", vv)),
                lastV_ = vv;
        return out;
    }

    // Two thumbs: one steers (left or right pedal, or lifted), one drives (gas or brake).
    // Each pedal is on or off, so a part-way wish is held on and off in turn, the way a
    // thumb taps: what was asked for and not yet given carries over, counted from what the
    // car has latched, and a thumb stays down until the car has felt it.
    std::string Thumbs(engine::Engine& eng, const engine::SceneObject& car, int64_t frame,
                       double steer, double throttle) {
        if (pedals_.empty())
            for (const char* p : {"GasPedal", "BrakePedal", "LeftPedal", "RightPedal"})
                pedals_[p] = Where(eng, p);
        double steering = Latched(car, "steerInput"), driving = Latched(car, "throttleInput");
        auto pick = [](double want, double& owed, double given, const char* minus,
                       const char* plus) {
            owed = std::clamp(owed + want - given, -1.5, 1.5);
            double y = want + owed * 0.5;
            if (y > 0.5) return std::string(plus);
            if (y < -0.5) return std::string(minus);
            return std::string();
        };
        std::string wantSteer = pick(steer, steerOwed_, steering, "LeftPedal", "RightPedal");
        std::string wantDrive = pick(throttle, driveOwed_, driving, "BrakePedal", "GasPedal");
        return Move(frame, steerFinger_, wantSteer, steering) +
               Move(frame, driveFinger_, wantDrive, driving);
    }

    // The motorbike's on-screen controls: the left thumb holds the steering stick where it
    // reads what the steering asks (to the pixel), the right one is on the gas or the brake, or
    // lifted; a part-way throttle is given by holding and lifting in turn, what was asked for and
    // not yet given carrying over, as on the pedals.
    std::string BikeThumbs(int64_t frame, double steer, double throttle) {
        const auto& live = VirtualInput::VirtualControls::live();
        if (live.empty()) throw std::runtime_error("no on-screen controls in the level");
        VirtualInput::VirtualControls& c = *live.back();
        // Down on the stick's middle first, then rolled to where it reads the steering.
        engine::Vector2 at = fingerAt_.count(steerFinger_.id)
                                 ? c.StickPoint("Steer", static_cast<float>(steer))
                                 : c.ControlRect("Steer").center();
        std::string out = Place(frame, steerFinger_.id, at, true);
        double given = c.Axis("Vertical");
        driveOwed_ = std::clamp(driveOwed_ + throttle - given, -1.5, 1.5);
        double y = throttle + driveOwed_ * 0.5;
        const char* pedal = y > 0.5 ? "Gas" : (y < -0.5 ? "Brake" : nullptr);
        if (pedal && driveFinger_.on != pedal && !driveFinger_.on.empty())
            out += Place(frame, driveFinger_.id, {}, false);  // lifted off the other first
        if (pedal && driveFinger_.on != pedal) {
            driveFinger_.on = pedal;
            out += Place(frame + (out.empty() ? 0 : 1), driveFinger_.id,
                         c.ControlRect(pedal).center(), true);
        } else if (!pedal && !driveFinger_.on.empty()) {
            driveFinger_.on = "";
            out += Place(frame, driveFinger_.id, {}, false);
        }
        return out;
    }

    // Puts finger `id` down at `at` (or moves it there), or lifts it where it is.
    std::string Place(int64_t frame, int id, engine::Vector2 at, bool down) {
        at = {std::round(at.x), std::round(at.y)};
        auto it = fingerAt_.find(id);
        const bool isDown = it != fingerAt_.end();
        if (down && isDown && it->second == at) return "";
        if (!down && !isDown) return "";
        const char* phase = !down ? "ended" : (isDown ? "moved" : "began");
        engine::Vector2 where = down ? at : it->second;
        if (down)
            fingerAt_[id] = at;
        else
            fingerAt_.erase(it);
        return Emit(frame, fmt::format("\"touch\": {}, \"phase\": \"{}\", \"x\": {}, \"y\": {}", id,
                                       phase, where.x, where.y));
    }

    double Latched(const engine::SceneObject& car, const char* field) const {
        for (auto& c : car.components())
            for (const engine::FieldInfo& f : c->type().fields())
                if (f.name == field) return f.write(*c).get<double>();
        return 0;
    }

    static double PedalValue(const std::string& pedal) {
        if (pedal == "GasPedal" || pedal == "RightPedal") return 1;
        if (pedal == "BrakePedal" || pedal == "LeftPedal") return -1;
        return 0;
    }

    // A finger goes to a pedal in two steps: lifted where it was (which releases that
    // pedal), then put down on the new one (held still from the next frame on).
    std::string Move(int64_t frame, Finger& finger, const std::string& want, double latched) {
        if (want == finger.on) return "";
        if (!finger.on.empty()) {
            if (latched != PedalValue(finger.on)) return "";  // not felt yet
            engine::Vector2 at = pedals_[finger.on];
            finger.on = "";
            return Emit(frame,
                        fmt::format("\"touch\": {}, \"phase\": \"ended\", \"x\": {}, \"y\": {}",
                                    finger.id, at.x, at.y));
        }
        if (latched != 0) return "";  // the lift not felt yet
        engine::Vector2 at = pedals_[want];
        finger.on = want;
        return Emit(frame, fmt::format("\"touch\": {}, \"phase\": \"began\", \"x\": {}, \"y\": {}",
                                       finger.id, at.x, at.y));
    }

    engine::Vector2 Where(engine::Engine& eng, const std::string& pedal) {
        engine::SceneObject* o = engine::Find("Pedals/" + pedal);
        std::optional<engine::Vector2> at = o ? eng.ui().Locate(*o) : std::nullopt;
        if (!at) throw std::runtime_error("no pedal " + pedal + " on the screen");
        return {std::round(at->x), std::round(at->y)};
    }

    Settings s_;
    std::vector<LinePoint> line_;
    engine::HeadlessMedia media_;
    engine::InputScript script_;
    std::vector<std::string> recorded_;
    int listen_ = 0;
    int64_t frame_ = 0, endFrame_ = 0;
    bool ended_ = false, inLevel_ = false;
    std::string endsIn_;
    size_t index_ = 0;
    double holdStart_;
    int64_t levelFrames_ = 0;
    int respawns_ = 0;
    engine::Vector3 last_;
    double lastH_ = 0, lastV_ = 0;
    Finger steerFinger_{0, ""}, driveFinger_{1, ""};
    double steerOwed_ = 0, driveOwed_ = 0, maxSteer_ = 0, wheelBase_ = kWheelBase;
    std::map<int, engine::Vector2> fingerAt_;        // the bike's fingers down, where
    std::map<std::string, engine::Vector2> pedals_;  // where each pedal's middle is
};

// What lives for the run of the program goes back to its start, as in a new game.
void ResetClassWide() {
    respawn::levelMenuMo = 0;
    PlayerManager::health = PlayerManager_C3::health = PlayerManager666Mo::health = 100;
    LevelRecord::level = LevelRecord::menu = LevelRecord::title = "";
    LevelRecord::seconds = 0;
}

// The frame and target of the first scene change the level asks for, in a replay.
std::pair<int64_t, std::string> Replay(const throttle::RunOptions& base, const fs::path& input,
                                       const std::string& level) {
    throttle::RunOptions o = base;
    o.input = input;
    std::pair<int64_t, std::string> end{-1, ""};
    bool inLevel = false;
    int id = engine::Trace::Listen([&](std::string_view event, const nlohmann::json& f) {
        if (event == "scene_loaded") inLevel = f.value("scene", "") == level;
        if (event == "scene_load_request" && inLevel && end.first < 0) {
            end.second = f.contains("scene") ? f["scene"].get<std::string>()
                                             : fmt::format("#{}", f.value("buildIndex", -1));
            end.first = 1;
        }
    });
    ResetClassWide();
    throttle::RunHeadless(o);
    engine::Trace::Unlisten(id);
    return end;
}

// One entry per drive, sorted by file name, one line each.
void UpdateManifest(const fs::path& file, const nlohmann::ordered_json& entry) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    if (fs::exists(file)) {
        std::ifstream in(file);
        all = nlohmann::ordered_json::parse(in)["drives"];
    }
    std::map<std::string, nlohmann::ordered_json> byName;
    for (const auto& e : all)
        byName[e["input"].get<std::string>()] = e;
    byName[entry["input"].get<std::string>()] = entry;
    all = nlohmann::ordered_json::array();
    for (auto& [name, e] : byName)
        all.push_back(e);
    std::ofstream out(file, std::ios::binary);
    out << "{\n  \"comment\": \"The scripted playthroughs tests/game replays: where each starts, "
           "the level it "
           "drives, by keys or touch, its frame time and length, and where the level ends (#N: the "
           "build index the goal loads). Written by tools/track_driver.\",\n  \"drives\": [\n";
    for (size_t i = 0; i < all.size(); ++i)
        out << "    " << all[i].dump() << (i + 1 < all.size() ? ",\n" : "\n");
    out << "  ]\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Makes a level's scripted playthrough by closed-loop driving"};
    Settings s;
    app.add_option("--level", s.level, "The level's description (tools/levels/NAME.json)")
        ->required();
    app.add_option("--scene", s.scene, "The level's scene name")->required();
    app.add_option("--out", s.out, "The scripted input to write")->required();
    app.add_option("--prefix", s.prefix, "Scripted input played before (menu clicks)");
    app.add_option("--manifest", s.manifest,
                   "The list of drives the game's tests replay (updated)");
    app.add_option("--dt", s.dt, "Frame time, seconds");
    app.add_flag("--touch", s.touch, "Drive with the touch pedals");
    app.add_option("--frames", s.frames, "Longest run, frames");
    app.add_option("--lateral", s.lateral, "Metres right of the centre line");
    app.add_option("--lookahead", s.lookahead, "Scale of the steering look-ahead");
    app.add_option("--grip", s.grip, "Sideways acceleration for the bends, m/s²");
    app.add_option("--top-speed", s.topSpeed, "Highest speed, m/s");
    app.add_flag("--verbose", s.verbose, "Where the car is, now and then");
    CLI11_PARSE(app, argc, argv);

    RegisterAllTypes(engine::Registry::Get());
    try {
        std::ifstream in(s.level);
        std::stringstream text;
        text << in.rdbuf();
        levelgen::Json d = levelgen::Json::parse(text.str(), nullptr, true, true);
        throttle::RunOptions o;
        o.contentDir = throttle::FindContentDir(argv[0]);
        o.dt = s.dt;
        o.frames = s.frames;
        std::string buildIndex;
        {
            engine::EngineConfig config;
            config.contentDir = o.contentDir;
            engine::Engine probe(config);
            probe.loader().LoadBuildList();
            int index = probe.loader().IndexOf(s.scene);
            if (index < 0) throw std::runtime_error("no scene " + s.scene + " in the build list");
            buildIndex = std::to_string(index);
        }
        if (s.prefix.empty()) o.scene = buildIndex;
        Pilot pilot(s, levelgen::CentreLine(d), d.value("holdStart", 0.0));
        throttle::RunHeadless(o, &pilot);
        if (!pilot.ended()) {
            std::fprintf(stderr, "track_driver: the level did not end (%.0f m driven)\n",
                         pilot.progress());
            return 1;
        }
        {
            std::ofstream out(s.out, std::ios::binary);
            out << fmt::format(
                "# Level \"{}\" {}, made by tools/track_driver at a frame time of {} s; it ends "
                "the\n"
                "# level at frame {} (into \"{}\"). Remake it after changing the level or the "
                "car.\n"
                "# Driven with --grip {} --top-speed {} --lateral {} --lookahead {}.\n",
                s.scene,
                s.touch ? "driven by touch, on its on-screen controls" : "driven with a stick",
                s.dt, pilot.endFrame(), pilot.endsIn(), s.grip, s.topSpeed, s.lateral, s.lookahead);
            std::vector<std::string> lines = pilot.recorded();
            std::stable_sort(lines.begin(), lines.end(),
                             [](const std::string& a, const std::string& b) {
                                 return std::stoll(a.substr(10)) < std::stoll(b.substr(10));
                             });
            for (const std::string& l : lines)
                out << l << "\n";
        }
        auto [frame, into] = Replay(o, s.out, s.scene);
        if (into != pilot.endsIn()) {
            std::fprintf(stderr, "track_driver: the replay ends in \"%s\", the drive in \"%s\"\n",
                         into.c_str(), pilot.endsIn().c_str());
            return 1;
        }
        if (!s.manifest.empty()) {
            nlohmann::ordered_json entry = {{"input", s.out.filename().string()},
                                            {"start", s.prefix.empty() ? s.scene : "levelMenu"},
                                            {"level", s.scene},
                                            {"by", s.touch ? "touch" : "keys"},
                                            {"dt", s.dt},
                                            {"frames", pilot.endFrame() + 30},
                                            {"ends", pilot.endsIn()}};
            UpdateManifest(s.manifest, entry);
        }
        std::printf("%s: ends at frame %lld in \"%s\" (%zu lines, %d respawns)\n",
                    s.out.string().c_str(), static_cast<long long>(pilot.endFrame()),
                    pilot.endsIn().c_str(), pilot.recorded().size(), pilot.respawns());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "track_driver: %s\n", e.what());
        return 1;
    }
    return 0;
}
