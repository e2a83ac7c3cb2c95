#include "level/GhostRun.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/settings.h"

namespace {

constexpr std::string_view kFormat = "throttle-ghost";
constexpr int kFormatVersion = 1;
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
    void Add1(unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    }
};

void CollectPrefabs(const engine::Json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "prefab" && it.value().is_string())
                out.insert(it.value().get<std::string>());
            else
                CollectPrefabs(it.value(), out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j)
            CollectPrefabs(v, out);
    }
}

// The finite float at `j`, or false.
bool ReadFloat(const engine::Json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
    out = static_cast<float>(d);
    return true;
}

}  // namespace

std::string GhostBuildVersion() {
    return THROTTLE_VERSION;
}

std::string GhostContentVersion(std::string_view level) {
    Digest d;
    engine::ContentJson build = engine::ReadContentJson("build.json");
    std::string scenePath;
    if (build.error.empty() && build.doc.contains("scenes") && build.doc["scenes"].is_array()) {
        for (const auto& s : build.doc["scenes"]) {
            if (!s.is_string()) continue;
            std::string path = s.get<std::string>();
            if (std::filesystem::path(path).stem().string() == level) {
                scenePath = path;
                break;
            }
        }
    }
    if (!scenePath.empty()) {
        engine::ContentJson scene = engine::ReadContentJson(scenePath);
        d.Add(scenePath);
        d.Add(scene.error.empty() ? scene.doc.dump() : scene.error);
        std::set<std::string> prefabs;
        CollectPrefabs(scene.doc, prefabs);
        for (const auto& p : prefabs) {
            engine::ContentJson prefab = engine::ReadContentJson(p);
            d.Add(p);
            d.Add(prefab.error.empty() ? prefab.doc.dump() : prefab.error);
        }
    }
    return fmt::format("{:016x}", d.h);
}

std::string GhostFileName(std::string_view level) {
    std::string name = "ghost-";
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

std::string SerializeGhost(const GhostRun& run) {
    engine::Json samples = engine::Json::array();
    for (const auto& s : run.samples)
        samples.push_back({s.position.x, s.position.y, s.position.z, s.rotation.x, s.rotation.y,
                           s.rotation.z, s.rotation.w});
    engine::Json doc = {{"format", kFormat},
                        {"formatVersion", kFormatVersion},
                        {"build", run.build},
                        {"content", run.content},
                        {"level", run.level},
                        {"fixedStep", run.fixedStep},
                        {"seconds", run.seconds},
                        {"steps", run.samples.size()},
                        {"samples", std::move(samples)}};
    return doc.dump() + "\n";
}

GhostRead ParseGhost(std::string_view bytes, std::string_view level, std::string_view build,
                     std::string_view content) {
    GhostRead out;
    engine::Json doc;
    try {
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
    auto text = [&](const char* key) -> const std::string* {
        auto it = doc.is_object() ? doc.find(key) : doc.end();
        return it != doc.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* format = text("format");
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
        out.refusal = "made with other level content";
        out.otherVersion = true;
        return out;
    }
    GhostRun run;
    run.build = *b;
    run.content = *c;
    run.level = *l;
    if (!doc.contains("fixedStep") || !ReadFloat(doc["fixedStep"], run.fixedStep) ||
        !(run.fixedStep > 0) || !doc.contains("seconds") ||
        !ReadFloat(doc["seconds"], run.seconds) || run.seconds < 0) {
        out.refusal = "corrupt: bad fixedStep or seconds";
        return out;
    }
    auto steps = doc.find("steps");
    auto samples = doc.find("samples");
    if (steps == doc.end() || !steps->is_number_unsigned() || samples == doc.end() ||
        !samples->is_array()) {
        out.refusal = "corrupt: no steps or samples";
        return out;
    }
    if (samples->size() != steps->get<uint64_t>()) {
        out.refusal =
            fmt::format("cut short: {} of {} steps", samples->size(), steps->get<uint64_t>());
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
    out.run = std::move(run);
    return out;
}

std::optional<GhostRun> LoadGhost(std::string_view level) {
    std::string name = GhostFileName(level), error;
    std::optional<std::string> bytes = engine::Settings::ReadFile(name, kMaxFileBytes, error);
    if (!bytes) {
        if (!error.empty()) engine::Log::Error("ghost {}: {}; no ghost", name, error);
        return std::nullopt;
    }
    GhostRead read = ParseGhost(*bytes, level, GhostBuildVersion(), GhostContentVersion(level));
    if (!read.run) {
        if (read.otherVersion)
            engine::Log::Info("ghost {}: {}; no ghost", name, read.refusal);
        else
            engine::Log::Error("ghost {}: {}; no ghost", name, read.refusal);
    }
    return std::move(read.run);
}

bool StoreGhost(const GhostRun& run) {
    std::string name = GhostFileName(run.level), error;
    if (!engine::Settings::WriteFile(name, SerializeGhost(run), error)) {
        engine::Log::Error("ghost {}: not stored: {}", name, error);
        return false;
    }
    return true;
}
