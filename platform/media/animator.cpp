// The Animator (layers of named states) and the Animation player (named clip states).
#include "engine/animation.h"
#include "engine/dump.h"
#include "engine/log.h"
#include "engine/time.h"

namespace engine {

// ------------------------------------------------------------------ Animator

void Animator::Reflect(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller, "content path of an animation file");
    t.Field("speed", &Animator::speed, "playback factor");
}

// Brings the layers in line with the controller, which can be replaced at any time. Play and Tick
// call it first; when nothing changed it returns at once and playback goes on undisturbed.
void Animator::Bind() {
    if (bound_ == controller.get()) return;
    bound_ = controller.get();
    // The old layer states point into the previous asset, so they go before anything reads them.
    layers_.clear();
    if (!bound_) return;
    // A layer without a default state gets null and stands still until Play gives it one.
    for (const AnimationAsset::Layer& l : bound_->layers)
        layers_.push_back({l.defaultState >= 0 ? &l.states[l.defaultState] : nullptr, 0});
}

void Animator::Init() {
    Bind();
}

bool Animator::HasState(std::string_view stateName, int layer) const {
    if (!controller) return false;
    for (int i = 0; i < static_cast<int>(controller->layers.size()); ++i)
        if ((layer < 0 || layer == i) && controller->layers[i].Find(stateName)) return true;
    return false;
}

// A negative layer means the first layer that has the state; the others are left as they are. With
// no controller there are no layers, so the loop never touches bound_ and the call ends in the
// error.
void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Bind();
    for (int i = 0; i < static_cast<int>(layers_.size()); ++i) {
        if (layer >= 0 && layer != i) continue;
        const AnimationAsset::State* s = bound_->layers[i].Find(stateName);
        if (!s) continue;
        // Layer time is kept in seconds, so a normalized 0.5 in a 2 second clip starts at 1. A
        // state without a clip starts at 0.
        float length = s->clip ? s->clip->length : 0.0f;
        layers_[i] = {s, normalizedTime * length};
        return;
    }
    Log::Error("{}: the animator has no state \"{}\"{}", object().path(), stateName,
               layer >= 0 ? fmt::format(" on layer {}", layer) : std::string());
}

std::string Animator::currentStateName(int layer) const {
    if (layer < 0 || layer >= layerCount() || !layers_[layer].state) return {};
    return layers_[layer].state->name;
}

float Animator::normalizedTime(int layer) const {
    if (layer < 0 || layer >= layerCount() || !layers_[layer].state) return 0;
    const AnimationClip* clip = layers_[layer].state->clip;
    // The stored time is never wrapped, so a looping clip counts its rounds: 3 seconds into a 2
    // second clip gives 1.5.
    return clip && clip->length > 0 ? layers_[layer].time / clip->length : 0.0f;
}

void Animator::Tick() {
    Bind();
    float dt = Time::deltaTime() * speed;
    for (LayerState& l : layers_) {
        if (!l.state) continue;
        l.time += dt * l.state->speed;
        // Layers apply in order, so where two move the same property of an object, the later one
        // wins.
        if (l.state->clip) l.state->clip->Apply(transform(), l.time);
    }
}

void Animator::DumpState(DumpWriter& out) const {
    Json states = Json::array();
    for (int i = 0; i < layerCount(); ++i)
        states.push_back({{"state", currentStateName(i)}, {"normalizedTime", normalizedTime(i)}});
    out.Set("layers", std::move(states));
}

// ------------------------------------------------------------------ Animation player

void Animation::Reflect(TypeBuilder<Animation>& t) {
    t.Field("clips", &Animation::clips, "content path of an animation file");
    t.Field("clip", &Animation::clip, "the clip played on start");
    t.Field("playAutomatically", &Animation::playAutomatically);
    t.Method("Stop", &Animation::Stop);
}

void Animation::Bind() {
    if (bound_ == clips.get()) return;
    bound_ = clips.get();
    states_.clear();
    if (!bound_) return;
    // Each state points at a clip owned by the asset, so the list is rebuilt whenever bound_
    // changes.
    for (const auto& [name, c] : bound_->clips)
        states_.push_back({name, &c});
}

void Animation::Init() {
    Bind();
}

void Animation::OnEnable() {
    if (autoPlayed_ || !playAutomatically || clip.empty()) return;
    // Set before playing, so automatic play is tried once only; disabling and enabling again does
    // not restart the clip.
    autoPlayed_ = true;
    Play(clip);
}

AnimationState* Animation::State(std::string_view name) {
    Bind();
    for (AnimationState& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

bool Animation::Play(std::string_view name) {
    AnimationState* s = State(name);
    if (!s) {
        Log::Error("{}: the animation has no clip \"{}\"", object().path(), name);
        return false;
    }
    for (AnimationState& other : states_)
        other.enabled = false;
    // A finished clip starts over, while one cut short by another Play resumes where it was: with
    // length 1.5, time 1.5 goes back to 0 but 0.7 stays. Only Stop rewinds every clip.
    if (!s->clip->loop && s->time >= s->length()) s->time = 0;
    s->enabled = true;
    return true;
}

void Animation::Stop() {
    for (AnimationState& s : states_)
        s.enabled = false, s.time = 0;
}

bool Animation::IsPlaying(std::string_view name) const {
    for (const AnimationState& s : states_)
        if (s.name == name) return s.enabled;
    return false;
}

bool Animation::isPlaying() const {
    for (const AnimationState& s : states_)
        if (s.enabled) return true;
    return false;
}

void Animation::Tick() {
    Bind();
    float dt = Time::deltaTime();
    for (AnimationState& s : states_) {
        if (!s.enabled) continue;
        s.time += dt * s.speed;
        if (!s.clip->loop && s.time >= s.length()) {
            // The time is held at the end and the pose still applied below, so a step from 1.4 to
            // 1.6 in a 1.5 second clip lands exactly on its last pose before the state falls idle.
            s.time = s.length();
            s.enabled = false;
        }
        s.clip->Apply(transform(), s.time);
    }
}

void Animation::DumpState(DumpWriter& out) const {
    Json states = Json::object();
    for (const AnimationState& s : states_)
        states[s.name] = {{"playing", s.enabled}, {"time", s.time}};
    out.Set("states", std::move(states));
}

}  // namespace engine
