// What the game sees of sound: audio clips (decoded WAV or Ogg Vorbis), audio sources that
// play them on scene objects, and the one listener.
//
// This is a model: a source keeps its settings and knows what it plays and for how long
// (in real time, so sound goes on while game time is paused). Speakers belong to the
// audio backend behind it (platform/media/audio_backend.h): OpenAL in the game, a
// recording one in platform/headless for the runner and tests. Play, one-shot and stop
// reach the backend as they are called; changed settings and positions once per frame,
// at step 8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listed.h"
#include "engine/reflect.h"
#include "engine/scene.h"

namespace engine {

class AudioModel;  // platform/media

// Decoded sound: interleaved 16-bit samples. Clips are immutable and shared.
class AudioClip {
  public:
    // `samples` holds frames × channels values; `channels` 1 or 2; `frequency` in Hz.
    AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> samples);

    // The clip of a file under content/ (".wav": PCM 8, 16, 24 or 32 bit, or 32-bit float;
    // ".ogg": Ogg Vorbis), decoded once and shared. nullptr, with an error line naming the
    // file and what is wrong, when it cannot be read.
    static std::shared_ptr<const AudioClip> Load(std::string_view contentPath);

    // The content path for a loaded clip, or the name given in code.
    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    int64_t frames() const { return static_cast<int64_t>(samples_.size()) / channels_; }
    // Duration in seconds at pitch 1.
    float length() const { return static_cast<float>(frames()) / static_cast<float>(frequency_); }
    const std::vector<int16_t>& samples() const { return samples_; }

  private:
    std::string name_;
    int channels_;
    int frequency_;
    std::vector<int16_t> samples_;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

template <>
struct FieldCodec<AudioClipRef> {
    static const char* Name() { return "audio clip"; }
    // A content path to a .wav or .ogg file, or null.
    static void Read(AudioClipRef& v, const Json& j, FieldContext& ctx);
    static Json Write(const AudioClipRef& v);
};

// Plays clips from its object's position. Settings are plain fields: a change takes effect
// at the end of the frame in which it was made, and applies to what is playing (also to
// one-shots, scaled by their own volume).
class AudioSource : public Component {
  public:
    static void Reflect(TypeBuilder<AudioSource>& t);
    AudioSource();

    AudioClipRef clip;
    bool playOnAwake = true;  // Play() each time the component is enabled, if a clip is set
    bool loop = false;        // the main voice starts again at its end
    bool mute = false;        // silent, but playing goes on (and time passes)
    float volume = 1;         // 0..1 (values outside are clamped when applied)
    float pitch = 1;          // playback speed factor (1 normal, 2 an octave up); > 0
    float spatialBlend = 0;   // 0: flat (2D), 1: placed in the world (3D)
    float minDistance = 1;    // metres: full volume within it (3D)
    float maxDistance = 500;  // metres: no further attenuation beyond it (3D)

    // Plays `clip` from its start on the main voice, replacing what it played; one-shots
    // go on. Nothing happens without a clip.
    void Play();
    // Plays `oneShot` once beside whatever this source plays; any number of them overlap.
    // `volumeScale` multiplies the source's volume for this sound.
    void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1);
    // Stops the main voice and every one-shot.
    void Stop();
    // True while the main voice or a one-shot is sounding (a muted one counts).
    bool isPlaying() const;
    // Position of the main voice in its clip, seconds (0 when it does not play).
    float time() const { return mainPlaying_ ? mainPosition_ : 0.0f; }
    int oneShotCount() const { return static_cast<int>(oneShots_.size()); }

    // The volume the speakers get: `volume` clamped to 0..1, and 0 while muted.
    float effectiveVolume() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(DumpWriter& out) const override;

    // Unique for the run; the backend keys its voices by it.
    uint32_t sourceId() const { return id_; }

  private:
    friend class AudioModel;
    // Moves the voices on by `realSeconds` of real time (at their pitch) and drops those
    // that ended; the audio model calls it once per frame.
    void Advance(float realSeconds);

    struct OneShot {
        AudioClipRef clip;
        float volumeScale;
        float position;  // seconds into the clip
    };
    uint32_t id_;
    bool mainPlaying_ = false;
    float mainPosition_ = 0;
    std::vector<OneShot> oneShots_;
};

// The ears: the audio model places the listener on the first one switched on (on the main
// camera if there is none).
class AudioListener : public ListedComponent<AudioListener> {
  public:
    static void Reflect(TypeBuilder<AudioListener>& t);
};

}  // namespace engine
