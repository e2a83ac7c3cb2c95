// Every number a scene can set, set to what breaks numbers: each numeric field of every
// registered component type at NaN, the infinities, its type's extremes, 1e30 and both ends
// of its range, on a level with a vehicle driving. NaN and the infinities have no JSON
// spelling, so they go straight to the field's reader; every other value is written into
// the level, which then plays 120 frames (one end of the range at 60 frames a second, the
// other at 120). Each run ends cleanly: a value outside the field's range is one error line
// naming the file, object, component and field (and the load fails, exit 2); a value inside
// it plays to the end (exit 0) with no NaN or infinity in the dump.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "app/runner.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "platform/core/scene_loader.h"
#include "tests/engine/run_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = THROTTLE_CONTENT_DIR;
const fs::path kDrives = fs::path(THROTTLE_TEST_SCENES).parent_path() / "drives";

// The levels a type is looked for in, each with a drive that has its vehicle moving from
// the first frames: the pedal car, the motorbike, the keyboard car, the pickup car. A type
// none of them holds is put on an object of its own in the first.
struct Drive {
    const char* scene;
    const char* input;
};
constexpr Drive kDrivesToTry[] = {{"1", "1-keys.jsonl"},
                                  {"PickupBike", "pickup-bike-keys-120hz.jsonl"},
                                  {"Proving Ground", "keyboard-car.jsonl"},
                                  {"PickupCar", "pickup-car-keys-60hz.jsonl"}};

json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

// Where a component of a type sits in a scene file: right in its object's list, or inside a
// prefab instance (set through an override at `path` below the instance).
struct Placement {
    json* component = nullptr;
    json* instance = nullptr;
    std::string path;
};

// The first component of `type` in the prefab `file`, as a path below its root.
std::optional<std::string> FindInPrefab(const std::string& file, const std::string& type) {
    json prefab = ReadJson(kContent / file);
    auto walk = [&](auto& self, const json& o,
                    const std::string& path) -> std::optional<std::string> {
        if (o.contains("prefab")) {
            if (auto inner = FindInPrefab(o["prefab"].get<std::string>(), type))
                return path.empty() ? *inner : inner->empty() ? path : path + "/" + *inner;
        }
        for (const json& c : o.value("components", json::array()))
            if (c["type"] == type) return path;
        for (const json& child : o.value("children", json::array())) {
            std::string name = child["name"].get<std::string>();
            if (auto found = self(self, child, path.empty() ? name : path + "/" + name))
                return found;
        }
        return std::nullopt;
    };
    return walk(walk, prefab["objects"][0], "");
}

std::optional<Placement> FindIn(json& objects, const std::string& type) {
    for (json& o : objects) {
        if (o.contains("prefab")) {
            if (auto path = FindInPrefab(o["prefab"].get<std::string>(), type))
                return Placement{nullptr, &o, *path};
        }
        if (o.contains("components"))
            for (json& c : o["components"])
                if (c["type"] == type) return Placement{&c, nullptr, ""};
        if (o.contains("children"))
            if (auto found = FindIn(o["children"], type)) return found;
    }
    return std::nullopt;
}

// `value` in the shape of the field: every number of its default replaced (an empty list
// gets one element).
json Shaped(const engine::FieldInfo& f, const json& written, const json& value) {
    if (written.is_number()) return value;
    if (written.is_array() && written.empty()) {
        if (f.typeName.ends_with("vector3"))
            return json::array({json::array({value, value, value})});
        if (f.typeName.ends_with("vector2")) return json::array({json::array({value, value})});
        return json::array({value});
    }
    json out = written;
    for (auto& v : out)
        v = Shaped(f, v, value);
    return out;
}

bool Finite(const json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_array())
        for (const json& v : j)
            if (v.is_null() || !Finite(v)) return false;
    if (j.is_object())
        for (const json& v : j)
            if (!Finite(v)) return false;
    return true;
}

// Records what a field's reader reports.
struct Recorder final : engine::FieldContext {
    std::vector<std::string> problems;
    void Fail(std::string message) override { problems.push_back(std::move(message)); }
    void ResolveObject(std::string, std::function<void(engine::SceneObject*)>) override {}
};

// A run that has not ended in 30 s is a hang: the process stops with the case's name.
class Watchdog {
  public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Start(std::string what) {
        std::lock_guard lock(mutex_);
        what_ = std::move(what);
        started_ = std::chrono::steady_clock::now();
        running_ = true;
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        running_ = false;
    }

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            wake_.wait_for(lock, std::chrono::seconds(1));
            // A hang never ends; an honest run of a big value (a 1024-cell grid) can take
            // half a minute under an emulator on a busy machine, so the bound is generous.
            if (running_ && std::chrono::steady_clock::now() - started_ > kHang) {
                std::fprintf(stderr, "hang past %lld s: %s\n",
                             static_cast<long long>(kHang.count()), what_.c_str());
                std::abort();
            }
        }
    }
    static constexpr std::chrono::seconds kHang{120};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string what_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false, quit_ = false;
    std::thread thread_;
};

class SweepRun : public testing_support::RunTest {
  protected:
    void SetUp() override {
        RunTest::SetUp();
        options.contentDir = kContent;
        options.frames = 120;
    }

    // The level the type is swept in, with the type's first component in it (added on an
    // object of its own when no level holds one).
    void PickLevel(const std::string& type) {
        for (const Drive& d : kDrivesToTry) {
            json scene = ReadJson(kContent / "scenes" / (std::string(d.scene) + ".json"));
            if (FindIn(scene["objects"], type)) return Use(d, std::move(scene));
        }
        json scene = ReadJson(kContent / "scenes" / "1.json");
        scene["objects"].push_back(
            {{"name", "Swept"}, {"components", json::array({{{"type", type}}})}});
        Use(kDrivesToTry[0], std::move(scene));
    }

    void Use(const Drive& d, json scene) {
        level_ = std::move(scene);
        drive_ = d;
        options.input = kDrives / d.input;
    }

    // Plays the level with `field` of the type's first component set to `value` (with no
    // field, as it is); the exit code of the run.
    int Play(const std::string& type, const std::string& field, const json& value, double dt) {
        json scene = level_;
        Placement at = *FindIn(scene["objects"], type);
        if (field.empty()) {
            // The level as it is.
        } else if (at.component) {
            (*at.component)[field] = value;
        } else {
            json override = {{"type", type}, {field, value}};
            if (!at.path.empty()) override["path"] = at.path;
            (*at.instance)["overrides"].push_back(override);
        }
        return Run(scene, type + "." + field + " = " + value.dump(), dt);
    }

    // Plays the first level with a box on a child of the car, `key` of that child ("position",
    // "scale", "rotation") set to `value`.
    int PlayChild(const std::string& key, const json& value, double dt) {
        Use(kDrivesToTry[0], ReadJson(kContent / "scenes" / "1.json"));
        json scene = level_;
        Placement car = *FindIn(scene["objects"], "CarControlCS");
        (*car.instance)["children"].push_back(
            {{"name", "Probe"},
             {key, value},
             {"components", json::array({{{"type", "BoxCollider"}, {"size", {0.2, 0.2, 0.2}}}})}});
        return Run(scene, "Car/Probe " + key + " = " + value.dump(), dt);
    }

    int Run(const json& scene, const std::string& what, double dt) {
        options.dt = dt;
        PlayAs(scene, drive_.scene);
        watchdog_.Start(what);
        int rc = throttle::RunHeadless(options);
        watchdog_.Stop();
        return rc;
    }

    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        for (const json& e : Trace())
            if (e["event"] == "log" && e["level"] == "error") lines.push_back(e["text"]);
        return lines;
    }

    json level_;
    Drive drive_{};
    static Watchdog watchdog_;
};
Watchdog SweepRun::watchdog_;

class FieldSweep : public SweepRun, public ::testing::WithParamInterface<std::string> {};

std::vector<std::string> TypesWithNumbers() {
    RegisterAllTypes(engine::Registry::Get());
    std::vector<std::string> names;
    for (const engine::TypeInfo* t : engine::Registry::Get().All())
        for (const engine::FieldInfo& f : t->fields())
            if (f.range) {
                names.push_back(t->name());
                break;
            }
    return names;
}

TEST_P(FieldSweep, EveryNumberEndsTheRunCleanly) {
    const engine::TypeInfo& type = *engine::Registry::Get().Find(GetParam());
    std::unique_ptr<engine::Component> fresh = type.Create();
    PickLevel(type.name());
    // What the level says of itself as it is (a type on an object of its own misses the
    // references a level would give it): a value in range adds at most one line to that.
    ASSERT_EQ(Play(type.name(), "", nullptr, 1.0 / 60), 0);
    const size_t baseline = ErrorLines().size();
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    for (const engine::FieldInfo& f : type.fields()) {
        if (!f.range) continue;
        SCOPED_TRACE(type.name() + "." + f.name);
        const json written = f.write(*fresh);
        const bool whole = f.typeName == "int" || f.typeName == "list of int";

        // No JSON spelling: straight to the reader, which refuses them and keeps the value.
        for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            Recorder r;
            f.read(*fresh, Shaped(f, written, bad), r);
            EXPECT_EQ(r.problems.size(), 1u) << bad << ": " << testing::PrintToString(r.problems);
            EXPECT_EQ(f.write(*fresh), written) << bad;
        }

        // Past the range: one line naming the field, the load fails, the game ends cleanly.
        std::vector<json> outside = {json(1e30), json(-1e30)};
        if (whole) {
            outside.push_back(std::numeric_limits<int>::max());
            outside.push_back(std::numeric_limits<int>::min());
        } else {
            outside.push_back(kFloatMax);
            outside.push_back(-kFloatMax);
        }
        for (const json& v : outside) {
            if (f.range->Contains(v.get<double>())) continue;
            int rc = Play(type.name(), f.name, Shaped(f, written, v), 1.0 / 60);
            std::vector<std::string> errors = ErrorLines();
            EXPECT_EQ(rc, 2) << v;
            ASSERT_FALSE(errors.empty()) << v;
            EXPECT_NE(errors[0].find("component \"" + type.name() + "\", field \"" + f.name + "\""),
                      std::string::npos)
                << errors[0];
            EXPECT_LE(errors.size(), 2u) << "the field's line and the failed load's: " << errors[1];
        }

        // The ends of the range: the level plays to its end with every number finite.
        int run = 0;
        for (double end : {f.range->lo, f.range->hi}) {
            json v = whole ? json(static_cast<int64_t>(end)) : json(end);
            double dt = run++ == 0 ? 1.0 / 60 : 1.0 / 120;
            int rc = Play(type.name(), f.name, Shaped(f, written, v), dt);
            EXPECT_EQ(rc, 0) << v << " at " << dt << " s a frame";
            if (rc != 0) continue;
            EXPECT_LE(ErrorLines().size(), baseline + 1) << v;
            EXPECT_TRUE(Finite(Dump())) << v << " at " << dt << " s a frame";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, FieldSweep, ::testing::ValuesIn(TypesWithNumbers()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Values that once made the car's pose NaN or a step loop for minutes: each is now one
// line naming where it is, and the load fails.
TEST_F(SweepRun, TheValuesThatOncePoisonedARunAreOneLineEach) {
    struct Case {
        const char* type;
        const char* field;
        json value;
        const char* says;
    };
    const Case cases[] = {
        {"WheelCollider", "damper", -3.4e38,
         "field \"damper\": expected a number from 0 to 1000000"},
        {"WheelCollider", "spring", -1e30,
         "field \"spring\": expected a number from 0 to 10000000"},
        {"BoxCollider",
         "size",
         {3.4e38, 3.4e38, 3.4e38},
         "field \"size\": expected every number in it from 0 to 100000"},
        {"TyreEffects", "puffsPerSecond", 1e10,
         "field \"puffsPerSecond\": expected a number from 0 to 1000"},
    };
    for (const Case& c : cases) {
        PickLevel(c.type);
        EXPECT_EQ(Play(c.type, c.field, c.value, 1.0 / 60), 2) << c.field;
        std::vector<std::string> errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1u) << c.field << ": the value's line";
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("played.json: object \""), std::string::npos) << errors[0];
    }
    EXPECT_EQ(PlayChild("position", {0, 2147483647, 0}, 1.0 / 60), 2);
    std::vector<std::string> errors = ErrorLines();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("object \"Car/Probe\", \"position\": expected every number in it "
                             "from -100000 to 100000"),
              std::string::npos)
        << errors[0];
}

// An object's own numbers (a child of the car with a box on it): past their range one line,
// at its ends the car drives on with every number finite.
TEST_F(SweepRun, AChildOfTheCarAtTheEndsOfItsPoseRangesDrivesOn) {
    struct Key {
        const char* key;
        engine::NumberRange range;
    };
    for (const Key& k : {Key{"position", engine::kPositionRange}, Key{"scale", engine::kScaleRange},
                         Key{"rotation", engine::kRotationRange}}) {
        SCOPED_TRACE(k.key);
        for (double v : {1e30, -3.4e38, 2147483647.0}) {
            EXPECT_EQ(PlayChild(k.key, {v, v, v}, 1.0 / 60), 2) << v;
            EXPECT_LE(ErrorLines().size(), 2u) << v;
        }
        int run = 0;
        for (double end : {k.range.lo, k.range.hi}) {
            double dt = run++ == 0 ? 1.0 / 60 : 1.0 / 120;
            ASSERT_EQ(PlayChild(k.key, {end, end, end}, dt), 0) << end;
            EXPECT_LE(ErrorLines().size(), 1u) << end;
            EXPECT_TRUE(Finite(Dump())) << end;
        }
        ASSERT_EQ(PlayChild(k.key, {0.5, 0.5, 0.5}, 1.0 / 60), 0);
    }
}

}  // namespace
