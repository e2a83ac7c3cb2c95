/*
 * Stores a run as JSON through the settings storage and decides whether a stored one may be raced
 * again. StoreGhost serializes and writes; LoadGhost reads the file of the same name and hands its
 * bytes to ParseGhost. ParseGhost checks from the outside in: JSON syntax, format, level, build,
 * content, header numbers, then the steps, and hands over a run only when they have all passed.
 * The content digest that it compares comes from GhostContentVersion, which the caller computes
 * and passes in. Writer and reader share the row layout of StepInput and ReadStepInput, so those
 * two must change together.
 */
#include "level/GhostRun.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/settings.h"

namespace {

constexpr std::string_view kFormat = "throttle-ghost";
// ParseGhost accepts exactly this number. Raise it when the layout of the file changes, so older
// files are refused as another version and not misread.
constexpr int kFormatVersion = 2;
// A ten-minute run at 100 steps a second is well under this.
constexpr size_t kMaxFileBytes = 64u << 20;

// FNV-1a, 64 bits: stable across CPUs and runs, unlike std::hash.
struct Digest {
    uint64_t h = 14695981039346656037ull;
    void Add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ull;
        }
        Add1(0xff);  // separates one part from the next
    }
    // One hashing step for a raw byte. Because Add ends each part with 0xff, the parts "ab", "c"
    // and the parts "a", "bc" feed different byte sequences.
    void Add1(unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    }
};

// Files a run depends on: prefabs and other JSON (animations), models and pictures.
// Sounds change nothing of a run.
bool RunDependsOn(std::string_view path) {
    // The comparison is case-sensitive, and a bare ".json" with no name before it does not count.
    for (std::string_view ext : {".json", ".obj", ".png"})
        if (path.size() > ext.size() && path.ends_with(ext)) return true;
    return false;
}

// Walks the values of a JSON tree and appends each string that looks like a file path, whatever
// field holds it. Object keys are not examined. Duplicates may be appended; the reader of the list
// skips them.
void CollectFiles(const engine::Json& j, std::vector<std::string>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            CollectFiles(it.value(), out);
    } else if (j.is_array()) {
        for (const auto& v : j)
            CollectFiles(v, out);
    } else if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (RunDependsOn(s)) out.push_back(s);
    }
}

// The finite float at `j`, or false.
bool ReadFloat(const engine::Json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    // The limit lies just below the largest float (about 3.4e38), so the narrowing cast below
    // cannot overflow. On false, `out` keeps its old value.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    out = static_cast<float>(d);
    return true;
}

}  // namespace

// ParseGhost compares this as an exact string, so any change to it makes the ghosts stored before
// unusable.
std::string GhostBuildVersion() {
    return THROTTLE_VERSION;
}

// Follows file references until none are left: `pending` holds paths still to read, `files` those
// already read. It starts from the configuration files and the level's scene, and whatever a JSON
// file names is queued in turn.
std::string GhostContentVersion(std::string_view level) {
    // Every file by its path, in path order, so the digest is the same however found.
    std::map<std::string, std::string> files;
    std::vector<std::string> pending;
    auto read = [&](const std::string& path) {
        // Ends reference cycles, such as two prefabs that name each other, and reads a shared file
        // once.
        if (files.contains(path)) return;
        std::string bytes, error;
        if (path.ends_with(".json")) {
            engine::ContentJson doc = engine::ReadContentJson(path);
            if (doc.error.empty()) CollectFiles(doc.doc, pending);
            // The parsed document is dumped again, so a change of whitespace alone leaves the
            // digest as it was. A file that fails to read takes part with its error text, so its
            // loss or repair changes the digest.
            files[path] = doc.error.empty() ? doc.doc.dump() : doc.error;
        } else {
            files[path] = engine::ReadContentBytes(path, bytes, error) ? std::move(bytes) : error;
        }
    };
    // The configuration: the build list, input, layers, quality, the touch layout, ...
    std::error_code ec;
    std::vector<std::string> config;
    // With an error code passed, a folder that cannot be opened gives an empty loop and no
    // exception. Subfolders are not entered.
    for (const auto& entry :
         std::filesystem::directory_iterator(engine::Application::contentPath(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(".json") && entry.is_regular_file(ec)) config.push_back(name);
    }
    std::sort(config.begin(), config.end());
    for (const auto& name : config)
        read(name);
    engine::ContentJson build = engine::ReadContentJson("build.json");
    if (build.error.empty() && build.doc.contains("scenes") && build.doc["scenes"].is_array()) {
        for (const auto& s : build.doc["scenes"]) {
            if (!s.is_string()) continue;
            std::string path = s.get<std::string>();
            // A scene belongs to the level when its file name without folder and extension
            // matches: "scenes/1.json" is level "1". The first match in the list wins.
            if (std::filesystem::path(path).stem().string() == level) {
                pending.push_back(path);
                break;
            }
        }
    }
    while (!pending.empty()) {
        // Moved out before the call, because read() may append to `pending` and so relocate its
        // elements. The order of reading does not matter, as `files` sorts by path.
        std::string path = std::move(pending.back());
        pending.pop_back();
        read(path);
    }
    Digest d;
    for (const auto& [path, bytes] : files) {
        d.Add(path);
        d.Add(bytes);
    }
    // Padded to 16 hex digits, so the digest has one fixed length as text.
    return fmt::format("{:016x}", d.h);
}

std::string GhostFileName(std::string_view level) {
    std::string name = "ghost-";
    // Works byte by byte: "Level 1" gives "ghost-Level%201.json". A '%' is itself escaped, to
    // "%25", so two different level names cannot give the same file name.
    for (unsigned char c : level) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain)
            name += static_cast<char>(c);
        else
            name += fmt::format("%{:02X}", c);
    }
    return name + ".json";
}

namespace {

// Each step's input is one list: the force and torque, a flag (1 the pose was written, 2
// the velocities), the pose (7 numbers) and the velocities (6) when flagged, then six
// numbers a wheel.
constexpr int kPoseWritten = 1, kVelocityWritten = 2;

// Needs `wheelInputs` to hold `wheels` entries for each step, as the index is not checked. With 4
// wheels and only the pose written, a row has 7 + 7 + 24 = 38 numbers.
engine::Json StepInput(const GhostRun& run, size_t step) {
    const engine::BodyStepInput& in = run.inputs[step];
    engine::Json row = {
        in.force.x,
        in.force.y,
        in.force.z,
        in.torque.x,
        in.torque.y,
        in.torque.z,
        (in.poseWritten ? kPoseWritten : 0) | (in.velocityWritten ? kVelocityWritten : 0)};
    if (in.poseWritten)
        for (float v : {in.position.x, in.position.y, in.position.z, in.rotation.x, in.rotation.y,
                        in.rotation.z, in.rotation.w})
            row.push_back(v);
    if (in.velocityWritten)
        for (float v : {in.velocity.x, in.velocity.y, in.velocity.z, in.angularVelocity.x,
                        in.angularVelocity.y, in.angularVelocity.z})
            row.push_back(v);
    for (int w = 0; w < run.wheels; ++w) {
        // The wheels of all steps lie in one flat list: with 4 wheels, wheel 1 of step 3 is entry
        // 3 * 4 + 1 = 13.
        const GhostWheelInput& wi = run.wheelInputs[step * run.wheels + w];
        for (float v : {wi.motorTorque, wi.brakeTorque, wi.steerAngle, wi.forwardStiffness,
                        wi.sidewaysStiffness, wi.driveInertia})
            row.push_back(v);
    }
    return row;
}

// Reads one step's list into `run`; false when it is not one.
bool ReadStepInput(const engine::Json& row, GhostRun& run) {
    // `run.wheels` must be set before the call, since it decides the row length. Nothing is
    // appended to `run` until the whole row has been checked, so a refused row leaves it
    // unchanged.
    if (!row.is_array() || row.size() < 7) return false;
    float v[6];
    for (size_t k = 0; k < 6; ++k)
        if (!ReadFloat(row[k], v[k])) return false;
    // 3 is both flags together. A negative number or one with a fraction part is refused here.
    if (!row[6].is_number_unsigned() || row[6].get<uint64_t>() > 3) return false;
    int flags = static_cast<int>(row[6].get<uint64_t>());
    // The flags fix the exact length: velocities only, with 4 wheels, makes 7 + 6 + 24 = 37. The
    // fixed offsets used below rely on this match.
    size_t want = 7 + ((flags & kPoseWritten) ? 7 : 0) + ((flags & kVelocityWritten) ? 6 : 0) +
                  6 * static_cast<size_t>(run.wheels);
    if (row.size() != want) return false;
    // As long as the row, so both share the same indices; the first seven entries stay unused.
    std::vector<float> n(want);
    for (size_t k = 7; k < want; ++k)
        if (!ReadFloat(row[k], n[k])) return false;
    engine::BodyStepInput in;
    in.force = {v[0], v[1], v[2]};
    in.torque = {v[3], v[4], v[5]};
    size_t at = 7;
    // The assignment inside the condition is intended: it stores the flag and tests it. `at` moves
    // on only past blocks that are present.
    if ((in.poseWritten = (flags & kPoseWritten) != 0)) {
        in.position = {n[at], n[at + 1], n[at + 2]};
        in.rotation = {n[at + 3], n[at + 4], n[at + 5], n[at + 6]};
        at += 7;
    }
    if ((in.velocityWritten = (flags & kVelocityWritten) != 0)) {
        in.velocity = {n[at], n[at + 1], n[at + 2]};
        in.angularVelocity = {n[at + 3], n[at + 4], n[at + 5]};
        at += 6;
    }
    run.inputs.push_back(in);
    for (int w = 0; w < run.wheels; ++w, at += 6)
        run.wheelInputs.push_back({n[at], n[at + 1], n[at + 2], n[at + 3], n[at + 4], n[at + 5]});
    return true;
}

}  // namespace

// A float widens to double exactly, so the values survive the round trip. A NaN or infinity is
// dumped as null, which ParseGhost refuses.
std::string SerializeGhost(const GhostRun& run) {
    engine::Json samples = engine::Json::array(), inputs = engine::Json::array();
    for (const auto& s : run.samples)
        samples.push_back({s.position.x, s.position.y, s.position.z, s.rotation.x, s.rotation.y,
                           s.rotation.z, s.rotation.w});
    for (size_t i = 0; i < run.inputs.size(); ++i)
        inputs.push_back(StepInput(run, i));
    // "steps" repeats the sample count so that ParseGhost can hold both lists against it.
    engine::Json doc = {{"format", kFormat},
                        {"formatVersion", kFormatVersion},
                        {"build", run.build},
                        {"content", run.content},
                        {"level", run.level},
                        {"fixedStep", run.fixedStep},
                        {"seconds", run.seconds},
                        {"checkpoints", run.checkpoints},
                        {"steps", run.samples.size()},
                        {"wheels", run.wheels},
                        {"samples", std::move(samples)},
                        {"inputs", std::move(inputs)}};
    return doc.dump() + "\n";
}

// Each early return sets `refusal` and leaves `run` empty. `otherVersion` is set only for a
// different format version, build or content, and LoadGhost picks the log level by it.
GhostRead ParseGhost(std::string_view bytes, std::string_view level, std::string_view build,
                     std::string_view content) {
    GhostRead out;
    engine::Json doc;
    try {
        // parse_error must be caught before its base class exception. Empty input also ends there
        // and is reported as "cut short".
        doc = engine::Json::parse(bytes);
    } catch (const engine::Json::parse_error& e) {
        // A file that ends inside its JSON was cut short; anything else is corrupt.
        out.refusal =
            e.byte >= bytes.size() ? "cut short" : fmt::format("corrupt at byte {}", e.byte);
        return out;
    } catch (const engine::Json::exception&) {  // a number too large for a double
        out.refusal = "corrupt: a number out of range";
        return out;
    }
    // Gives null when the key is missing or not a string. The pointer leads into `doc`, which must
    // therefore stay unmodified while it is used.
    auto text = [&](const char* key) -> const std::string* {
        auto it = doc.is_object() ? doc.find(key) : doc.end();
        return it != doc.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* format = text("format");
    // Passing this test also proves that `doc` is an object, which the lookups below rely on.
    if (!format || *format != kFormat) {
        out.refusal = "not a ghost file";
        return out;
    }
    auto fv = doc.find("formatVersion");
    if (fv == doc.end() || !fv->is_number_integer() || fv->get<int64_t>() != kFormatVersion) {
        out.refusal = "of another ghost format";
        out.otherVersion = true;
        return out;
    }
    const std::string* b = text("build");
    const std::string* c = text("content");
    const std::string* l = text("level");
    if (!b || !c || !l) {
        out.refusal = "corrupt: no build, content or level";
        return out;
    }
    // Tested before build and content, so a file of another level is reported as an error even
    // when its version differs too.
    if (*l != level) {
        out.refusal = fmt::format("made on level \"{}\"", *l);
        return out;
    }
    if (*b != build) {
        out.refusal = fmt::format("made with build {} (this is {})", *b, build);
        out.otherVersion = true;
        return out;
    }
    if (*c != content) {
        out.refusal = "made with other content";
        out.otherVersion = true;
        return out;
    }
    GhostRun run;
    run.build = *b;
    run.content = *c;
    run.level = *l;
    // contains() comes first because `[]` on a missing key would insert one. The sign is tested
    // after narrowing, so a step of 1e-60, which becomes 0 as a float, is refused.
    if (!doc.contains("fixedStep") || !ReadFloat(doc["fixedStep"], run.fixedStep) ||
        !(run.fixedStep > 0) || !doc.contains("seconds") ||
        !ReadFloat(doc["seconds"], run.seconds) || run.seconds < 0) {
        out.refusal = "corrupt: bad fixedStep or seconds";
        return out;
    }
    auto checkpoints = doc.find("checkpoints");
    bool checkpointsOk = checkpoints != doc.end() && checkpoints->is_array();
    for (size_t i = 0; checkpointsOk && i < checkpoints->size(); ++i) {
        float t = 0;
        // Times may repeat but not fall: 3.5, 3.5, 9 passes and 3.5, 2 does not. An empty list is
        // accepted.
        checkpointsOk = ReadFloat((*checkpoints)[i], t) && t >= 0 &&
                        (run.checkpoints.empty() || t >= run.checkpoints.back());
        run.checkpoints.push_back(t);
    }
    if (!checkpointsOk) {
        out.refusal = "corrupt: bad checkpoint times";
        return out;
    }
    auto steps = doc.find("steps");
    auto wheels = doc.find("wheels");
    auto samples = doc.find("samples");
    auto inputs = doc.find("inputs");
    if (steps == doc.end() || !steps->is_number_unsigned() || samples == doc.end() ||
        !samples->is_array() || inputs == doc.end() || !inputs->is_array()) {
        out.refusal = "corrupt: no steps, samples or inputs";
        return out;
    }
    // Bounded before the cast to int, and before the count sizes memory and row lengths below.
    if (wheels == doc.end() || !wheels->is_number_unsigned() ||
        wheels->get<uint64_t>() > static_cast<uint64_t>(GhostRun::kMaxWheels)) {
        out.refusal = "corrupt: bad wheel count";
        return out;
    }
    run.wheels = static_cast<int>(wheels->get<uint64_t>());
    uint64_t want = steps->get<uint64_t>();
    // A vehicle without a body records poses only: its ghost has no inputs.
    if (samples->size() != want || (inputs->size() != want && !inputs->empty())) {
        // With 500 steps, 500 samples and 480 inputs this reads "cut short: 480 of 500 steps".
        out.refusal = fmt::format(
            "cut short: {} of {} steps",
            inputs->empty() ? samples->size() : std::min(samples->size(), inputs->size()), want);
        return out;
    }
    run.samples.reserve(samples->size());
    for (size_t i = 0; i < samples->size(); ++i) {
        const auto& s = (*samples)[i];
        float v[7];
        bool ok = s.is_array() && s.size() == 7;
        for (size_t k = 0; ok && k < 7; ++k)
            ok = ReadFloat(s[k], v[k]);
        if (!ok) {
            out.refusal = fmt::format("corrupt: step {} is not 7 numbers", i);
            return out;
        }
        run.samples.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5], v[6]}});
    }
    run.inputs.reserve(inputs->size());
    run.wheelInputs.reserve(inputs->size() * run.wheels);
    for (size_t i = 0; i < inputs->size(); ++i) {
        if (!ReadStepInput((*inputs)[i], run)) {
            out.refusal = fmt::format("corrupt: the input of step {} does not read", i);
            return out;
        }
    }
    // Handed over only here, so a caller does not see a partly read run.
    out.run = std::move(run);
    return out;
}

std::optional<GhostRun> LoadGhost(std::string_view level, std::string_view content) {
    std::string name = GhostFileName(level), error;
    std::optional<std::string> bytes = engine::Settings::ReadFile(name, kMaxFileBytes, error);
    // No bytes and an empty error means there is no ghost yet, which is not logged.
    if (!bytes) {
        if (!error.empty()) engine::Log::Error("ghost {}: {}; no ghost", name, error);
        return std::nullopt;
    }
    GhostRead read = ParseGhost(*bytes, level, GhostBuildVersion(), content);
    if (!read.run) {
        if (read.otherVersion)
            engine::Log::Info("ghost {}: {}; no ghost", name, read.refusal);
        else
            engine::Log::Error("ghost {}: {}; no ghost", name, read.refusal);
    }
    // The move is needed because a member of a local is not moved implicitly; without it the whole
    // run would be copied.
    return std::move(read.run);
}

// Does not compare times with a stored run; the caller decides whether this one is worth keeping.
// The caller must also have filled in `build`, `content` and `level`, or LoadGhost will refuse the
// file.
bool StoreGhost(const GhostRun& run) {
    std::string name = GhostFileName(run.level), error;
    if (!engine::Settings::WriteFile(name, SerializeGhost(run), error)) {
        engine::Log::Error("ghost {}: not stored: {}", name, error);
        return false;
    }
    return true;
}

GhostSplit FormatGhostSplit(float playerSeconds, float ghostSeconds) {
    // Rounded once to whole tenths, and text and sign both follow from that number, so they cannot
    // disagree. 61.23 against 62.4 gives -11.7, so -12: "-1.2 s" and -1. A lead of 0.04 s rounds
    // to 0 and counts as level.
    long tenths = std::lround((playerSeconds - ghostSeconds) * 10.0f);
    if (tenths == 0) return {"0.0 s", 0};
    // The sign is written separately because -3 / 10 is 0 and would lose it: -3 tenths must read
    // "-0.3 s".
    long a = std::labs(tenths);
    return {fmt::format("{}{}.{} s", tenths < 0 ? '-' : '+', a / 10, a % 10), tenths < 0 ? -1 : 1};
}
