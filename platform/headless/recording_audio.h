// The headless sound backend: no speakers, a list of what the audio model asked for, in
// order, for the runner and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/audio_backend.h"

namespace engine {

class RecordingAudio : public AudioBackend {
  public:
    enum class Kind { Play, OneShot, Stop, Update, Release, Suspend, Resume };
    struct Event {
        int64_t frame = 0;
        Kind kind = Kind::Play;
        uint32_t source = 0;
        std::string clip;          // Play and OneShot
        float volumeScale = 1;     // OneShot
        AudioSourceParams params;  // Play, OneShot, Update
    };
    std::vector<Event> events;
    // Off: nothing is added to `events` (a run that never reads them, such as a dedicated
    // server playing for days, keeps no growing history).
    bool keepEvents = true;
    Vector3 listenerPosition;

    // Events of one kind (for one source, when `source` is not 0).
    std::vector<Event> Of(Kind kind, uint32_t source = 0) const;

    void Play(uint32_t source, const AudioClip& clip, const AudioSourceParams& p) override;
    void PlayOneShot(uint32_t source, const AudioClip& clip, float volumeScale,
                     const AudioSourceParams& p) override;
    void Stop(uint32_t source) override;
    void Update(uint32_t source, const AudioSourceParams& p) override;
    void Release(uint32_t source) override;
    void SetListener(Vector3 position, Quaternion rotation) override;
    void Suspend(bool suspended) override;

  private:
    void Record(Kind kind, uint32_t source, const AudioClip* clip, float volumeScale,
                const AudioSourceParams& p);
};

}  // namespace engine
