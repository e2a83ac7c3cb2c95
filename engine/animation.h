// Key-framed animation of scene objects: clips of curves over the local position,
// rotation, scale and activation of an object and its children, the Animator (named
// states on layers, played by name) and the Animation player (named states whose time can
// be set).
//
// Clips and animator layers come from an animation file under content/animations/ (the
// format is in docs/scene-format.md, "Animation files"). Both components advance in their
// per-frame tick by game time, so at time scale 0 animation stands still, and write the
// sampled pose at once (later ticks and late ticks see it).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect.h"
#include "engine/scene.h"

namespace engine {

enum class AnimatedProperty { Position, Rotation, Scale, Active };

// One value of a track at a time. Position and scale are local, metres and factors;
// rotation is local Euler angles in degrees; activation is x != 0.
struct AnimationKey {
    float time = 0;  // seconds from the start of the clip
    Vector3 value;
};

// The curve of one property of one object. Values between keys are linear (activation
// steps: a key holds until the next); before the first key and after the last the nearest
// key holds.
struct AnimationTrack {
    std::string path;  // of the object below the animated one ("Lid/Hinge"); "" for itself
    AnimatedProperty property = AnimatedProperty::Position;
    std::vector<AnimationKey> keys;  // by ascending time

    Vector3 Evaluate(float time) const;
};

class AnimationClip {
  public:
    std::string name;
    float length = 0;   // seconds; at least the last key's time
    bool loop = false;  // wraps at `length`; otherwise holds the last pose
    std::vector<AnimationTrack> tracks;

    // Writes the pose at `time` (seconds, wrapped or clamped) onto `root` and its children
    // (a track whose path finds no object is skipped).
    void Apply(Transform& root, float time) const;
    // `time` wrapped (looping) or clamped into 0..length.
    float LocalTime(float time) const;
};

// One file of content/animations/: its clips, and the layers of states an Animator plays.
class AnimationAsset {
  public:
    struct State {
        std::string name;
        const AnimationClip* clip = nullptr;
        float speed = 1;  // playback factor
    };
    struct Layer {
        std::string name;
        std::vector<State> states;
        int defaultState = -1;  // the state a layer starts in, -1 for none

        const State* Find(std::string_view stateName) const;
    };

    std::string path;  // content path
    std::map<std::string, AnimationClip, std::less<>> clips;
    std::vector<Layer> layers;

    const AnimationClip* FindClip(std::string_view name) const;

    // The file at `contentPath`, read once and shared. nullptr, with an error line naming
    // the file and the problem, when it is missing or malformed.
    static std::shared_ptr<const AnimationAsset> Load(std::string_view contentPath);
    // Parses a document; on failure returns nullptr and sets `error`.
    static std::shared_ptr<AnimationAsset> Parse(const Json& doc, std::string path,
                                                 std::string& error);
};

using AnimationAssetRef = std::shared_ptr<const AnimationAsset>;

template <>
struct FieldCodec<AnimationAssetRef> {
    static const char* Name() { return "animation file"; }
    // A content path ("animations/goal.json"), or null.
    static void Read(AnimationAssetRef& v, const Json& j, FieldContext& ctx);
    static Json Write(const AnimationAssetRef& v);
};

// Plays the states of its `controller`'s layers on its object. Each layer is in one state
// at a time (at first its default state) and applies it every tick; later layers override
// what earlier ones wrote. A disabled animator keeps its states and their times and writes
// nothing until it is enabled again.
class Animator : public Component {
  public:
    static void Reflect(TypeBuilder<Animator>& t);

    AnimationAssetRef controller;
    float speed = 1;  // playback factor of every layer

    // Switches to the state `stateName` at `normalizedTime` (0 its start, 1 its end) of its
    // clip. `layer` -1: the first layer that holds a state of that name. An unknown state
    // is an error line and changes nothing. Works while disabled too.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
    bool HasState(std::string_view stateName, int layer = -1) const;

    int layerCount() const { return static_cast<int>(layers_.size()); }
    // The current state of a layer ("" for none) and its time: seconds into the state
    // over the clip length, growing past 1 while a looping state plays on.
    std::string currentStateName(int layer = 0) const;
    float normalizedTime(int layer = 0) const;

    void Init() override;
    void Tick() override;
    void DumpState(DumpWriter& out) const override;

  private:
    struct LayerState {
        const AnimationAsset::State* state = nullptr;
        float time = 0;  // seconds since the state started
    };
    void Bind();
    std::vector<LayerState> layers_;
    const AnimationAsset* bound_ = nullptr;
};

// A playing or stopped clip of an Animation player. Fields may be written directly
// (`state->time = 0` rewinds it).
struct AnimationState {
    std::string name;
    const AnimationClip* clip = nullptr;
    float time = 0;        // seconds into the clip
    float speed = 1;       // playback factor
    bool enabled = false;  // playing
    float length() const { return clip ? clip->length : 0.0f; }
    float normalizedTime() const { return length() > 0 ? time / length() : 0.0f; }
};

// An animation player: one state per clip of `clips`. Playing states advance and apply
// every tick; a state that is not looping stops at its end, holding its last pose.
class Animation : public Component {
  public:
    static void Reflect(TypeBuilder<Animation>& t);

    AnimationAssetRef clips;
    std::string clip;               // the default clip, played by Play() and on start
    bool playAutomatically = true;  // play `clip` when the component is first enabled

    // The state of a clip by name, or nullptr.
    AnimationState* State(std::string_view name);
    AnimationState* operator[](std::string_view name) { return State(name); }
    // Plays the state from where its time stands (from the start if it had ended) and
    // stops every other. false (with an error line) for an unknown name.
    bool Play(std::string_view name);
    bool Play() { return Play(clip); }
    // Stops every state and rewinds it.
    void Stop();
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;

    void Init() override;
    void OnEnable() override;
    void Tick() override;
    void DumpState(DumpWriter& out) const override;

  private:
    void Bind();
    std::vector<AnimationState> states_;
    const AnimationAsset* bound_ = nullptr;
    bool autoPlayed_ = false;
};

}  // namespace engine
