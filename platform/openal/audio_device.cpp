// OpenAL Soft behind the audio model.
#include "platform/openal/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <cstdlib>

#include "engine/log.h"

namespace al {

namespace {

// ALSA writes its own complaints to stderr when a machine has no sound card (OpenAL Soft
// tries it on the way); the game says so once, in its log, instead. The library stays
// loaded: OpenAL Soft opens the same one.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsaError);
}

// The game's world is left-handed, OpenAL's right-handed: z turns round.
void Position(ALuint source, engine::Vector3 p) {
    alSource3f(source, AL_POSITION, p.x, p.y, -p.z);
}

}  // namespace

AudioDevice::~AudioDevice() {
    if (!context_) return;
    for (OneShot& o : oneShots_)
        alDeleteSources(1, &o.voice);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    alcCloseDevice(static_cast<ALCdevice*>(device_));
}

bool AudioDevice::Open() {
    // OpenAL Soft's own warnings on a machine without sound would drown the one line below.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    QuietAlsa();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        engine::Log::Info("no sound device: the game plays silence");
        return false;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        engine::Log::Info("no sound device: the game plays silence");
        return false;
    }
    device_ = device, context_ = context;
    // Volume falls off with distance the way games expect: full within a metre.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

// The whole device stops mixing (ALC_SOFT_pause_device: every source keeps its place, and
// a phone's audio hardware can sleep).
void AudioDevice::Suspend(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (!context_) return;
    auto* device = static_cast<ALCdevice*>(device_);
    if (!alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) return;
    auto pause =
        reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    auto resume =
        reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    if (suspended && pause) pause(device);
    if (!suspended && resume) resume(device);
}

uint32_t AudioDevice::CreateBuffer(const int16_t* samples, size_t frames, int channels,
                                   int sampleRate) {
    if (!context_ || frames == 0) return 0;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 static_cast<ALsizei>(frames * static_cast<size_t>(channels) * sizeof(int16_t)),
                 sampleRate);
    return buffer;
}

void AudioDevice::DestroyBuffer(uint32_t buffer) {
    if (context_ && buffer) alDeleteBuffers(1, &buffer);
}

uint32_t AudioDevice::CreateVoice() {
    if (!context_) return 0;
    ALuint source = 0;
    alGenSources(1, &source);
    return source;
}

void AudioDevice::DestroyVoice(uint32_t voice) {
    if (!context_ || !voice) return;
    alSourceStop(voice);
    alDeleteSources(1, &voice);
}

void AudioDevice::Set(uint32_t voice, const VoiceParams& p) {
    if (!context_ || !voice) return;
    alSourcef(voice, AL_GAIN, p.mute ? 0.0f : engine::Clamp01(p.volume));
    // OpenAL takes no zero or negative pitch; a very slow rate stands in for them.
    alSourcef(voice, AL_PITCH, p.pitch > 0.01f ? p.pitch : 0.01f);
    alSourcei(voice, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    alSourcei(voice, AL_SOURCE_RELATIVE, p.spatial ? AL_FALSE : AL_TRUE);
    alSourcef(voice, AL_REFERENCE_DISTANCE, p.minDistance);
    alSourcef(voice, AL_MAX_DISTANCE, p.maxDistance);
    if (p.spatial)
        Position(voice, p.position);
    else
        alSource3f(voice, AL_POSITION, 0, 0, 0);
}

void AudioDevice::Play(uint32_t voice, uint32_t buffer) {
    if (!context_ || !voice || !buffer) return;
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(voice);
}

void AudioDevice::Stop(uint32_t voice) {
    if (context_ && voice) alSourceStop(voice);
}

bool AudioDevice::Playing(uint32_t voice) const {
    if (!context_ || !voice) return false;
    ALint state = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void AudioDevice::PlayOneShot(uint32_t buffer, const VoiceParams& params, uint32_t owner,
                              float volumeScale) {
    uint32_t voice = CreateVoice();
    if (!voice) return;
    oneShots_.push_back({voice, owner, volumeScale});
    SetOneShot(oneShots_.back(), params);
    Play(voice, buffer);
}

void AudioDevice::SetOneShot(const OneShot& o, const VoiceParams& params) {
    VoiceParams once = params;
    once.loop = false;
    once.volume = params.volume * o.volumeScale;
    Set(o.voice, once);
}

void AudioDevice::SetOneShots(uint32_t owner, const VoiceParams& params) {
    for (const OneShot& o : oneShots_)
        if (o.owner == owner) SetOneShot(o, params);
}

void AudioDevice::StopOneShots(uint32_t owner) {
    std::erase_if(oneShots_, [&](OneShot& o) {
        if (o.owner != owner) return false;
        DestroyVoice(o.voice);
        return true;
    });
}

void AudioDevice::SetListener(engine::Vector3 p, engine::Quaternion r, float volume) {
    if (!context_) return;
    engine::Vector3 f = r * engine::Vector3::Forward(), u = r * engine::Vector3::Up();
    ALfloat orientation[] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, engine::Clamp01(volume));
}

void AudioDevice::Update() {
    std::erase_if(oneShots_, [this](OneShot& o) {
        if (Playing(o.voice)) return false;
        alDeleteSources(1, &o.voice);
        return true;
    });
}

}  // namespace al
