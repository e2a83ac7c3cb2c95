// Animation files: clips of key-framed tracks and the layers of states an animator plays.
//
//   {"clips": {"WIN00": {"length": 1.5, "loop": false, "tracks": [
//        {"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]]},
//        {"path": "Flag", "property": "active", "keys": [[0, false], [0.5, true]]}]}},
//    "layers": [{"name": "Base", "default": "Idle",
//                "states": [{"name": "Idle"}, {"name": "WIN00", "clip": "WIN00", "speed": 1}]}]}
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/animation.h"
#include "platform/core/content_file.h"
#include "platform/media/asset_cache.h"

namespace engine {
namespace {

// Reads animation files into clips and layers, then samples the clips onto a tree of transforms.
// Load goes through a shared cache to Parse, which reads all clips before any layer because states
// point straight at the clips they play. The first problem stops the reading and discards the
// whole asset. At run time Apply maps a play time into the clip, evaluates each track there and
// writes the value to the object its path names.
constexpr std::array<std::pair<AnimatedProperty, const char*>, 4> kProperties{{
    {AnimatedProperty::Position, "position"},
    {AnimatedProperty::Rotation, "rotation"},
    {AnimatedProperty::Scale, "scale"},
    {AnimatedProperty::Active, "active"},
}};

// Reports the first problem found while reading; every reader returns false after it.
struct Reader {
    std::string error;
    bool Fail(std::string what) {
        // Only the first message is kept, since later ones may merely follow from it. Returning
        // false lets a reader report and leave in one statement.
        if (error.empty()) error = std::move(what);
        return false;
    }
};

bool ReadKey(const Json& j, AnimatedProperty prop, AnimationKey& key, Reader& r) {
    if (!j.is_array() || j.size() != 2 || !detail::JsonAs(j[0], key.time))
        return r.Fail("a key is [time, value], the time a number of seconds");
    const Json& v = j[1];
    if (prop == AnimatedProperty::Active) {
        if (!v.is_boolean()) return r.Fail("an \"active\" key's value is true or false");
        // A switch is stored as 1 or 0 in x, so keys of every property share one type; Apply turns
        // it back with x != 0.
        key.value = {v.get<bool>() ? 1.0f : 0.0f, 0, 0};
        return true;
    }
    if (!v.is_array() || v.size() != 3 || !detail::JsonAs(v[0], key.value.x) ||
        !detail::JsonAs(v[1], key.value.y) || !detail::JsonAs(v[2], key.value.z))
        return r.Fail("a key's value is a list of 3 numbers");
    return true;
}

bool ReadTrack(const Json& j, AnimationTrack& t, Reader& r) {
    if (!j.is_object()) return r.Fail("a track is an object");
    std::string prop;
    if (!ReadOptional(j, "path", t.path)) return r.Fail("a track's \"path\" is a string");
    // A "property" of the wrong type is treated like an absent one: the empty name matches no
    // entry in the table, and both end in the message below.
    if (!ReadOptional(j, "property", prop)) prop.clear();
    auto it = std::find_if(kProperties.begin(), kProperties.end(),
                           [&](auto& p) { return prop == p.second; });
    if (it == kProperties.end())
        return r.Fail("a track's \"property\" is position, rotation, scale or active");
    t.property = it->first;
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
        return r.Fail("a track needs \"keys\": a list of [time, value]");
    for (const Json& k : j["keys"])
        if (!ReadKey(k, t.property, t.keys.emplace_back(), r)) return false;
    // Evaluate searches the keys by halves and needs this order. Equal times pass, since neither
    // is less than the other; two keys at one time make a jump.
    bool ordered = std::is_sorted(t.keys.begin(), t.keys.end(),
                                  [](auto& a, auto& b) { return a.time < b.time; });
    return ordered || r.Fail("a track's keys go by ascending time");
}

bool ReadClip(const std::string& name, const Json& j, AnimationClip& c, Reader& r) {
    if (!j.is_object()) return r.Fail("clip \"" + name + "\" is an object");
    c.name = name;
    if (!ReadOptional(j, "loop", c.loop))
        return r.Fail("clip \"" + name + "\": \"loop\" is true or false");
    // The length in the file is a lower bound: tracks read below can stretch it, never shorten it.
    if (!ReadOptional(j, "length", c.length) || c.length < 0)
        return r.Fail("clip \"" + name + "\": \"length\" is a number of seconds");
    if (!j.contains("tracks")) return true;
    if (!j["tracks"].is_array()) return r.Fail("clip \"" + name + "\": \"tracks\" is a list");
    for (const Json& t : j["tracks"]) {
        if (!ReadTrack(t, c.tracks.emplace_back(), r)) {
            r.error = "clip \"" + name + "\": " + r.error;
            return false;
        }
        // ReadTrack has ensured at least one key and ascending times, so the last key is the
        // latest. With "length" 1.5 and a last key at 2, the clip becomes 2 seconds long.
        c.length = std::max(c.length, c.tracks.back().keys.back().time);
    }
    return true;
}

bool ReadLayer(const Json& j, const AnimationAsset& asset, AnimationAsset::Layer& layer,
               Reader& r) {
    if (!j.is_object() || !j.contains("states") || !j["states"].is_array())
        return r.Fail("a layer needs \"states\": a list");
    layer.name = "Base";
    if (!ReadOptional(j, "name", layer.name)) return r.Fail("a layer's \"name\" is a string");
    for (const Json& s : j["states"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            return r.Fail("layer \"" + layer.name + "\": each state needs a \"name\"");
        AnimationAsset::State& st = layer.states.emplace_back();
        st.name = s["name"].get<std::string>();
        // A state without "clip" tries the clip of its own name. If there is none it stays a state
        // with no motion, like "Idle" in the example above; only a clip named outright must exist.
        std::string clip = st.name;
        if (!ReadOptional(s, "speed", st.speed) || !ReadOptional(s, "clip", clip))
            return r.Fail("state \"" + st.name +
                          "\": \"speed\" is a number and \"clip\" a clip's name");
        st.clip = asset.FindClip(clip);
        if (!st.clip && s.contains("clip"))
            return r.Fail("state \"" + st.name + "\": there is no clip \"" + clip + "\"");
    }
    if (j.contains("default")) {
        std::string def;
        if (!ReadOptional(j, "default", def))
            return r.Fail("layer \"" + layer.name + "\": \"default\" is a state's name");
        const AnimationAsset::State* s = layer.Find(def);
        if (!s) return r.Fail("layer \"" + layer.name + "\": there is no state \"" + def + "\"");
        // The position is taken after all states are in, when the vector no longer grows. An index
        // also stays right if the layer itself moves as more layers are appended.
        layer.defaultState = static_cast<int>(s - layer.states.data());
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------------ tracks and clips

Vector3 AnimationTrack::Evaluate(float time) const {
    if (keys.empty()) return {};
    // Finds the first key strictly after the time, so a key takes effect at its exact time and the
    // last of several equal ones wins.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const AnimationKey& k) { return t < k.time; });
    if (next == keys.begin()) return keys.front().value;
    // Past the last key its value holds. An "active" track never blends: with false at 0 and true
    // at 0.5, time 0.4 gives false and 0.5 gives true.
    if (next == keys.end() || property == AnimatedProperty::Active) return std::prev(next)->value;
    const AnimationKey& a = *std::prev(next);
    // The divisor is above zero, as a.time <= time < next->time. Between y = 0 at 0 s and y = 1 at
    // 1 s, time 0.25 gives f = 0.25 and y = 0.25.
    float f = (time - a.time) / (next->time - a.time);
    return Lerp(a.value, next->value, f);
}

float AnimationClip::LocalTime(float time) const {
    // An empty clip has one moment, 0; this also keeps a zero length away from Repeat.
    if (length <= 0) return 0;
    if (loop) return Repeat(time, length);
    return Clamp(time, 0.0f, length);
}

void AnimationClip::Apply(Transform& root, float time) const {
    float t = LocalTime(time);
    for (const AnimationTrack& track : tracks) {
        Transform* target = track.path.empty() ? &root : root.Find(track.path);
        // A track whose object is absent from this tree is skipped and the others still play, so
        // one clip can serve trees that differ.
        if (!target) continue;
        Vector3 v = track.Evaluate(t);
        switch (track.property) {
            case AnimatedProperty::Position:
                target->SetLocalPosition(v);
                break;
            case AnimatedProperty::Rotation:
                // Angles are blended number by number, not along the shortest turn: halfway from
                // 350 to 10 is 180.
                target->SetLocalEulerAngles(v);
                break;
            case AnimatedProperty::Scale:
                target->SetLocalScale(v);
                break;
            case AnimatedProperty::Active:
                target->object().SetActive(v.x != 0);
                break;
        }
    }
}

// ------------------------------------------------------------------ the asset

const AnimationAsset::State* AnimationAsset::Layer::Find(std::string_view stateName) const {
    for (const State& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

const AnimationClip* AnimationAsset::FindClip(std::string_view name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : &it->second;
}

std::shared_ptr<AnimationAsset> AnimationAsset::Parse(const Json& doc, std::string path,
                                                      std::string& error) {
    auto asset = std::make_shared<AnimationAsset>();
    asset->path = std::move(path);
    Reader r;
    if (!doc.is_object()) r.Fail("an animation file is a JSON object");
    if (doc.contains("clips") && !doc["clips"].is_object()) r.Fail("\"clips\" maps names to clips");
    // Stands in for an absent section, so the loops below run zero times. It is static because the
    // references may refer to it.
    static const Json kNone = Json::object();
    const Json& clips = r.error.empty() && doc.contains("clips") ? doc["clips"] : kNone;
    for (auto& [name, j] : clips.items())
        if (!ReadClip(name, j, asset->clips[name], r)) break;
    if (r.error.empty() && doc.contains("layers") && !doc["layers"].is_array())
        r.Fail("\"layers\" is a list");
    // After a failed clip the layers are skipped too, so no state is resolved against a half-read
    // set of clips.
    const Json& layers = r.error.empty() && doc.contains("layers") ? doc["layers"] : kNone;
    for (const Json& l : layers)
        if (!ReadLayer(l, *asset, asset->layers.emplace_back(), r)) break;
    if (r.error.empty()) return asset;
    error = r.error;
    return nullptr;
}

std::shared_ptr<const AnimationAsset> AnimationAsset::Load(std::string_view contentPath) {
    // One cache for the whole program, made on the first call, so everyone naming the same file
    // shares one read-only asset.
    static AssetCache<const AnimationAsset> cache(
        [](const std::filesystem::path& file, std::string_view path,
           std::string& error) -> std::shared_ptr<const AnimationAsset> {
            ParsedFile f = ReadJsonFile(file);
            if (!f.error.empty()) return error = f.error, nullptr;
            return Parse(f.doc, std::string(path), error);
        });
    return cache.Get(contentPath);
}

void FieldCodec<AnimationAssetRef>::Read(AnimationAssetRef& v, const Json& j, FieldContext& ctx) {
    ReadContentField(v, j, ctx, "an animation file", AnimationAsset::Load);
}

Json FieldCodec<AnimationAssetRef>::Write(const AnimationAssetRef& v) {
    // Writes the content path that Parse stored, which is the form Read accepts; no asset becomes
    // null.
    return v ? Json(v->path) : Json(nullptr);
}

}  // namespace engine
