// The headless sound backend's record.
#include "platform/headless/recording_audio.h"

#include "engine/time.h"

namespace engine {

// Turns each playback call of the audio backend into an Event appended to one list, stamped with
// the current frame. Record is the single way in, so switching keepEvents off silences the calls
// there, and Of filters the list afterwards, copying the matches in the order they were made. The
// listener's position goes round this path: only the newest is kept.
std::vector<RecordingAudio::Event> RecordingAudio::Of(Kind kind, uint32_t source) const {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.kind == kind && (source == 0 || e.source == source)) out.push_back(e);
    return out;
}

void RecordingAudio::Record(Kind kind, uint32_t source, const AudioClip* clip, float volumeScale,
                            const AudioSourceParams& p) {
    if (!keepEvents) return;
    events.push_back({Time::frameCount(), kind, source, clip ? clip->name() : "", volumeScale, p});
}

void RecordingAudio::Play(uint32_t source, const AudioClip& clip, const AudioSourceParams& p) {
    Record(Kind::Play, source, &clip, 1, p);
}
void RecordingAudio::PlayOneShot(uint32_t source, const AudioClip& clip, float volumeScale,
                                 const AudioSourceParams& p) {
    Record(Kind::OneShot, source, &clip, volumeScale, p);
}
void RecordingAudio::Stop(uint32_t source) {
    Record(Kind::Stop, source, nullptr, 1, {});
}
void RecordingAudio::Update(uint32_t source, const AudioSourceParams& p) {
    Record(Kind::Update, source, nullptr, 1, p);
}
void RecordingAudio::Release(uint32_t source) {
    Record(Kind::Release, source, nullptr, 1, {});
}
void RecordingAudio::Suspend(bool suspended) {
    // Suspending concerns no single source, so it is filed under 0; Of finds it only when asked
    // without a source.
    Record(suspended ? Kind::Suspend : Kind::Resume, 0, nullptr, 1, {});
}
void RecordingAudio::SetListener(Vector3 position, Quaternion) {
    listenerPosition = position;
}

}  // namespace engine
