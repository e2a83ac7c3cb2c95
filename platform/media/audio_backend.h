// The interface a sound backend implements to play the audio model (engine/audio.h):
// OpenAL in the game, the recording backend of platform/headless. Calls come on the main
// thread: Play, PlayOneShot and Stop as game code makes them, Update and the listener once
// per frame at step 8.
#pragma once

#include <cstdint>

#include "engine/audio.h"

namespace engine {

// The settings of a source as the speakers should have them.
struct AudioSourceParams {
    bool loop = false;
    float volume = 1;  // 0..1, already 0 while muted
    float pitch = 1;
    float spatialBlend = 0;
    float minDistance = 1, maxDistance = 500;
    Vector3 position;  // world, metres
    bool operator==(const AudioSourceParams&) const = default;
};

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // `source` (AudioSource::sourceId) plays `clip` from its start on its main voice,
    // replacing what that voice played.
    virtual void Play(uint32_t source, const AudioClip& clip, const AudioSourceParams& p) = 0;
    // One more voice of `source` plays `clip` once, at the source's volume × `volumeScale`.
    virtual void PlayOneShot(uint32_t source, const AudioClip& clip, float volumeScale,
                             const AudioSourceParams& p) = 0;
    // Every voice of `source` stops.
    virtual void Stop(uint32_t source) = 0;
    // The source's settings or position changed since the last call (at most once a frame).
    virtual void Update(uint32_t source, const AudioSourceParams& p) = 0;
    // The source is gone; forget it.
    virtual void Release(uint32_t source) = 0;
    // Where the ears are, once per frame.
    virtual void SetListener(Vector3 /*position*/, Quaternion /*rotation*/) {}
    // The app went to the background (true): every voice holds until it is back (false).
    virtual void Suspend(bool /*suspended*/) {}
};

}  // namespace engine
