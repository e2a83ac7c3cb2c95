// The audio model on OpenAL.
#include "platform/openal/openal_backend.h"

namespace al {

VoiceParams VoiceParamsOf(const engine::AudioSourceParams& p) {
    VoiceParams v;
    v.volume = p.volume;
    v.pitch = p.pitch;
    v.loop = p.loop;
    // OpenAL places a voice or plays it flat; the nearer end of the blend decides.
    v.spatial = p.spatialBlend >= 0.5f;
    v.position = p.position;
    v.minDistance = p.minDistance;
    v.maxDistance = p.maxDistance;
    return v;
}

// Voices go before buffers because OpenAL refuses to delete a buffer that a source still uses.
OpenAlBackend::~OpenAlBackend() {
    for (auto& [source, voice] : voices_) {
        device_.StopOneShots(source);
        device_.DestroyVoice(voice);
    }
    for (auto& [key, buffer] : buffers_)
        device_.DestroyBuffer(buffer);
}

// Uploads a clip's samples on first use and returns the same buffer afterwards. Name and length
// are part of the key because a new clip can be given the address of a destroyed one.
uint32_t OpenAlBackend::BufferFor(const engine::AudioClip& clip) {
    auto key = std::make_tuple(&clip, clip.name(), clip.frames());
    auto it = buffers_.find(key);
    if (it != buffers_.end()) return it->second;
    uint32_t buffer =
        device_.CreateBuffer(clip.samples().data(), static_cast<size_t>(clip.frames()),
                             clip.channels(), clip.frequency());
    buffers_.emplace(key, buffer);
    return buffer;
}

uint32_t OpenAlBackend::VoiceFor(uint32_t source) {
    // The 0 is a placeholder that is replaced only for a new source; a known source keeps its
    // voice.
    auto [it, added] = voices_.try_emplace(source, 0);
    if (added) it->second = device_.CreateVoice();
    return it->second;
}

void OpenAlBackend::Play(uint32_t source, const engine::AudioClip& clip,
                         const engine::AudioSourceParams& p) {
    uint32_t voice = VoiceFor(source);
    // Settings go in before the start, so the first samples already have the right volume and
    // position.
    device_.Set(voice, VoiceParamsOf(p));
    device_.Play(voice, BufferFor(clip));
}

// Makes no entry in voices_; passing `source` as the owner is what lets Stop, Update and Release
// reach these sounds later.
void OpenAlBackend::PlayOneShot(uint32_t source, const engine::AudioClip& clip, float volumeScale,
                                const engine::AudioSourceParams& p) {
    device_.PlayOneShot(BufferFor(clip), VoiceParamsOf(p), source, volumeScale);
}

// The source's main voice is only halted and stays ready for the next Play, while its one-shot
// voices are destroyed.
void OpenAlBackend::Stop(uint32_t source) {
    if (auto it = voices_.find(source); it != voices_.end()) device_.Stop(it->second);
    device_.StopOneShots(source);
}

// A source that has not played gets no voice here. One-shots keep their own scale: a source volume
// of 0.5 with a scale of 0.4 sets 0.2.
void OpenAlBackend::Update(uint32_t source, const engine::AudioSourceParams& p) {
    if (auto it = voices_.find(source); it != voices_.end())
        device_.Set(it->second, VoiceParamsOf(p));
    device_.SetOneShots(source, VoiceParamsOf(p));
}

void OpenAlBackend::Release(uint32_t source) {
    device_.StopOneShots(source);
    if (auto it = voices_.find(source); it != voices_.end()) {
        device_.DestroyVoice(it->second);
        // Forgetting the destroyed voice makes a later Play for this source create a new one.
        voices_.erase(it);
    }
}

void OpenAlBackend::SetListener(engine::Vector3 position, engine::Quaternion rotation) {
    device_.SetListener(position, rotation, 1);
}

}  // namespace al
