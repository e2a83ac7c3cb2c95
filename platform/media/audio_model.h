// The audio voices of one engine: which sources are live, what settings the backend last
// got for each, and where the listener is.
#pragma once

#include <cstdint>
#include <map>

#include "engine/audio.h"
#include "platform/media/audio_backend.h"

namespace engine {

class AudioModel {
  public:
    void Add(AudioSource& s);
    void Remove(AudioSource& s);
    // Once per frame (step 8): moves every voice on by `realSeconds`, sends changed
    // settings and the listener to `backend` (may be null).
    void Frame(float realSeconds, AudioBackend* backend);

    // The settings `s` has for the speakers now.
    static AudioSourceParams ParamsOf(const AudioSource& s);

  private:
    struct Entry {
        AudioSource* source;
        AudioSourceParams sent;
    };
    std::map<uint32_t, Entry> live_;  // by source id: a stable order for the backend
};

}  // namespace engine
