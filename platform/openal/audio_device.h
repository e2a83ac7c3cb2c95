// The OpenAL Soft device: clip buffers, voices (one per audio source, plus pooled voices for
// one-shots) and the listener. A machine without a sound device plays silence: every call
// is then a no-op, after one information line in the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"

namespace al {

struct VoiceParams {
    float volume = 1;  // 0..1
    float pitch = 1;   // playback rate; 2 is an octave up
    bool loop = false;
    bool mute = false;
    bool spatial = false;  // placed at `position` (world) or played flat
    engine::Vector3 position;
    float minDistance = 1, maxDistance = 500;  // metres: full volume within, no less beyond
};

class AudioDevice {
  public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default device; false (silence, one information line) when there is none.
    bool Open();
    bool available() const { return context_ != nullptr; }

    // 16-bit PCM, interleaved; returns 0 when there is no device.
    uint32_t CreateBuffer(const int16_t* samples, size_t frames, int channels, int sampleRate);
    void DestroyBuffer(uint32_t buffer);

    uint32_t CreateVoice();
    void DestroyVoice(uint32_t voice);
    void Set(uint32_t voice, const VoiceParams& params);
    void Play(uint32_t voice, uint32_t buffer);
    void Stop(uint32_t voice);
    bool Playing(uint32_t voice) const;
    // Plays `buffer` once on a voice of its own, overlapping whatever else plays; `owner`
    // (any number) groups one-shots for StopOneShots and SetOneShots, at `volumeScale` of
    // the owner's volume.
    void PlayOneShot(uint32_t buffer, const VoiceParams& params, uint32_t owner = 0,
                     float volumeScale = 1);
    void StopOneShots(uint32_t owner);
    // New settings for the one-shots of `owner` that still play (each keeps its scale).
    void SetOneShots(uint32_t owner, const VoiceParams& params);
    int oneShotsPlaying() const { return static_cast<int>(oneShots_.size()); }

    // The listener's pose (world) and master volume.
    void SetListener(engine::Vector3 position, engine::Quaternion rotation, float volume);
    // Frees the voices of finished one-shots; once a frame.
    void Update();
    // Every voice holds where it is (the app in the background) and goes on from there.
    void Suspend(bool suspended);
    bool suspended() const { return suspended_; }

  private:
    void* device_ = nullptr;
    void* context_ = nullptr;
    struct OneShot {
        uint32_t voice, owner;
        float volumeScale;
    };
    std::vector<OneShot> oneShots_;
    bool suspended_ = false;
    void SetOneShot(const OneShot& o, const VoiceParams& params);
};

}  // namespace al
