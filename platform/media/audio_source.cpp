// Audio sources and the listener: what plays, for how long, and what the backend is told.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/dump.h"
#include "platform/media/audio_model.h"
#include "platform/media/media.h"

namespace engine {
namespace {
// Keeps the playback time of each audio source on the engine's side and passes it on to a sound
// backend when there is one. Play, PlayOneShot and Stop change the source's own state first and
// call the backend at once. Settings and position go through AudioModel::Frame, which advances the
// live sources and sends only what changed. OnEnable enters a source in the model and OnDisable
// takes it out, so a disabled source neither advances nor gets updates.
std::atomic<uint32_t> gNextSourceId{1};

AudioBackend* Backend() {
    MediaSystem* m = MediaSystem::Find();
    return m ? m->audio() : nullptr;
}

// Seconds of a clip that `realSeconds` play at `pitch`.
float ClipSeconds(float realSeconds, float pitch) {
    // A negative pitch counts as 0: the position holds still instead of running backwards. At
    // pitch 2, half a second of real time uses up one second of clip.
    return realSeconds * std::max(0.0f, pitch);
}
}  // namespace

// ------------------------------------------------------------------ the model

void AudioModel::Add(AudioSource& s) {
    // The current settings become the baseline that Frame compares against, so nothing is sent
    // until they differ. The entry keeps a plain pointer, so Remove must run before the source
    // goes away.
    live_[s.sourceId()] = {&s, ParamsOf(s)};
}

void AudioModel::Remove(AudioSource& s) {
    live_.erase(s.sourceId());
}

AudioSourceParams AudioModel::ParamsOf(const AudioSource& s) {
    return {s.loop,        s.effectiveVolume(),     s.pitch, s.spatialBlend, s.minDistance,
            s.maxDistance, s.transform().position()};
}

void AudioModel::Frame(float realSeconds, AudioBackend* backend) {
    for (auto& [id, e] : live_) {
        e.source->Advance(realSeconds);
        AudioSourceParams now = ParamsOf(*e.source);
        if (now == e.sent) continue;
        e.sent = now;
        if (backend) backend->Update(id, now);
    }
    if (!backend) return;
    const Transform* ears = nullptr;
    // The first live listener wins; without one, the main camera serves as the ears.
    if (auto& listeners = MediaSystem::Get().Live<AudioListener>(); !listeners.empty())
        ears = &listeners.front()->transform();
    else if (Camera* main = Camera::main())
        ears = &main->transform();
    if (ears) backend->SetListener(ears->position(), ears->rotation());
}

// ------------------------------------------------------------------ sources

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
    t.Field("clip", &AudioSource::clip, "content path of a .wav or .ogg file");
    t.Field("playOnAwake", &AudioSource::playOnAwake, "play the clip when enabled");
    t.Field("loop", &AudioSource::loop);
    t.Field("mute", &AudioSource::mute);
    t.Field("volume", &AudioSource::volume, "0..1").Range(0, 1);
    t.Field("pitch", &AudioSource::pitch, "playback speed factor").Range(0, 100);
    t.Field("spatialBlend", &AudioSource::spatialBlend, "0 flat, 1 placed in the world")
        .Range(0, 1);
    t.Field("minDistance", &AudioSource::minDistance, "metres");
    t.Field("maxDistance", &AudioSource::maxDistance, "metres");
    t.Method("Play", &AudioSource::Play);
    t.Method("Stop", &AudioSource::Stop);
}

AudioSource::AudioSource() : id_(gNextSourceId++) {}

float AudioSource::effectiveVolume() const {
    return mute ? 0.0f : Clamp01(volume);
}

void AudioSource::Play() {
    if (!clip || !isActiveAndEnabled()) return;
    mainPlaying_ = true;
    mainPosition_ = 0;
    if (AudioBackend* b = Backend()) b->Play(id_, *clip, AudioModel::ParamsOf(*this));
}

void AudioSource::PlayOneShot(const AudioClipRef& oneShot, float volumeScale) {
    if (!oneShot || !isActiveAndEnabled()) return;
    oneShots_.push_back({oneShot, volumeScale, 0});
    if (AudioBackend* b = Backend())
        b->PlayOneShot(id_, *oneShot, volumeScale, AudioModel::ParamsOf(*this));
}

void AudioSource::Stop() {
    // Read before the state is cleared, since isPlaying is false afterwards. An idle source sends
    // no Stop.
    bool was = isPlaying();
    mainPlaying_ = false;
    mainPosition_ = 0;
    oneShots_.clear();
    if (AudioBackend* b = Backend(); b && was) b->Stop(id_);
}

bool AudioSource::isPlaying() const {
    return mainPlaying_ || !oneShots_.empty();
}

void AudioSource::Advance(float realSeconds) {
    if (mainPlaying_) {
        float length = clip ? clip->length() : 0.0f;
        mainPosition_ += ClipSeconds(realSeconds, pitch);
        // A missing clip has length 0, so it ends here even with loop set. Otherwise a loop keeps
        // the overshoot: a 2 s clip at 1.9 s moved on by 0.3 s continues from 0.2 s.
        if (mainPosition_ >= length) {
            if (loop && length > 0)
                mainPosition_ = std::fmod(mainPosition_, length);
            else
                mainPlaying_ = false, mainPosition_ = 0;
        }
    }
    for (OneShot& s : oneShots_)
        s.position += ClipSeconds(realSeconds, pitch);
    std::erase_if(oneShots_, [](const OneShot& s) { return s.position >= s.clip->length(); });
}

void AudioSource::OnEnable() {
    MediaSystem::Get().audioModel().Add(*this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
    if (MediaSystem* m = MediaSystem::Find()) m->audioModel().Remove(*this);
}

void AudioSource::OnDestroy() {
    // Release waits for destruction, so the id stays the same when the source is disabled and
    // enabled again.
    if (AudioBackend* b = Backend()) b->Release(id_);
}

void AudioSource::DumpState(DumpWriter& out) const {
    out.Set("isPlaying", isPlaying());
    out.Set("time", time());
    out.Set("oneShots", oneShotCount());
}

void AudioListener::Reflect(TypeBuilder<AudioListener>&) {}

}  // namespace engine
