// The audio model's sources (engine/audio.h) played through OpenAL: one voice per source,
// one-shots on voices of their own, clips uploaded once, the listener where the model says.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "platform/media/audio_backend.h"
#include "platform/openal/audio_device.h"

namespace al {

class OpenAlBackend : public engine::AudioBackend {
  public:
    explicit OpenAlBackend(AudioDevice& device) : device_(device) {}
    ~OpenAlBackend() override;

    void Play(uint32_t source, const engine::AudioClip& clip,
              const engine::AudioSourceParams& p) override;
    void PlayOneShot(uint32_t source, const engine::AudioClip& clip, float volumeScale,
                     const engine::AudioSourceParams& p) override;
    void Stop(uint32_t source) override;
    void Update(uint32_t source, const engine::AudioSourceParams& p) override;
    void Release(uint32_t source) override;
    void SetListener(engine::Vector3 position, engine::Quaternion rotation) override;
    void Suspend(bool suspended) override { device_.Suspend(suspended); }

    int voiceCount() const { return static_cast<int>(voices_.size()); }
    int bufferCount() const { return static_cast<int>(buffers_.size()); }

  private:
    uint32_t BufferFor(const engine::AudioClip& clip);
    uint32_t VoiceFor(uint32_t source);

    AudioDevice& device_;
    std::map<uint32_t, uint32_t> voices_;  // source id to its main voice
    // Clips are shared and immutable; one is known by its address, name and length.
    std::map<std::tuple<const engine::AudioClip*, std::string, int64_t>, uint32_t> buffers_;
};

// The device's settings for a source's model settings.
VoiceParams VoiceParamsOf(const engine::AudioSourceParams& p);

}  // namespace al
