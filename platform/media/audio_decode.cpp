// WAV and Ogg Vorbis decoding, and loading clips from content files.
#include "platform/media/audio_decode.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/media/asset_cache.h"

namespace engine {
namespace {

// Turns the bytes of a sound file into a clip of interleaved 16-bit samples, whatever sample
// format the file stores. DecodeAudio picks a reader by the first four bytes: DecodeWav walks the
// chunks itself, while DecodeOgg pulls samples from libvorbisfile through callbacks over the same
// memory. Both refuse sound that is not mono or stereo, lies outside 1000 to 192000 Hz or exceeds
// kMaxClipSamples, giving a null clip and a message. AudioClip::Load puts a cache in front of
// this.
constexpr uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;

uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

struct WavFormat {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
};

// One sample of `bits` at `p` as a 16-bit value.
int16_t Sample(const uint8_t* p, const WavFormat& f) {
    // Float samples are also 32 bits wide, so they are sent to the default case through 0 before
    // the width can pick the integer branch. ReadFormat lets only these widths through, so nothing
    // else reaches the default.
    switch (f.format == kFormatFloat ? 0 : f.bits) {
        case 8:
            // 8-bit WAV is unsigned with silence at 128: 128 gives 0, 0 gives -32768 and 255 gives
            // 32512.
            return static_cast<int16_t>((p[0] - 128) << 8);
        case 16:
            return static_cast<int16_t>(U16(p));
        case 24:
            // The wider integers keep their top two bytes, which come last: 0x123456 is stored as
            // 56 34 12, and reading from p + 1 gives 0x1234.
            return static_cast<int16_t>(U16(p + 1));
        case 32:
            return static_cast<int16_t>(U16(p + 2));
        default: {
            float v;
            std::memcpy(&v, p, 4);
            if (std::isnan(v)) return 0;  // a damaged sample is silence (found by fuzzing)
            // Clamped first, since a float beyond the range of int16_t has no defined conversion;
            // 0.5 becomes 16383 and 2.0 becomes 32767.
            return static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        }
    }
}

bool ReadFormat(const uint8_t* p, uint32_t size, WavFormat& f, std::string& error) {
    if (size < 16) return error = "the format chunk is too short", false;
    f.format = U16(p);
    f.channels = U16(p + 2);
    f.rate = U32(p + 4);
    f.bits = U16(p + 14);
    if (f.format == kFormatExtensible) {
        if (size < 26) return error = "the extensible format chunk is too short", false;
        f.format = U16(p + 24);  // the first two bytes of the sub-format GUID
    }
    // Checked after the extensible format is resolved, so these tests see the real sample format.
    // They also keep bits / 8 between 1 and 4, which DecodeWav divides by.
    bool pcm =
        f.format == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    bool flt = f.format == kFormatFloat && f.bits == 32;
    if (!pcm && !flt)
        return error = fmt::format("format {} with {} bits is not supported", f.format, f.bits),
               false;
    if (f.channels < 1 || f.channels > 2)
        return error = "only mono and stereo are supported", false;
    if (f.rate < 1000 || f.rate > 192000) return error = "the sample rate is out of range", false;
    return true;
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<int16_t> samples)
    : name_(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      samples_(std::move(samples)) {
    ENGINE_ASSERT(channels == 1 || channels == 2, "a clip is mono or stereo");
    ENGINE_ASSERT(frequency > 0, "a clip's sample rate is positive");
}

std::shared_ptr<const AudioClip> DecodeWav(std::span<const uint8_t> b, std::string name,
                                           std::string& error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return error = "not a RIFF WAVE file", nullptr;
    WavFormat f;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint8_t* chunk = b.data() + at;
        uint32_t size = U32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping below zero. Past this check, all
        // `size` bytes of the body can be read.
        if (size > b.size() - at - 8)
            return error = "a chunk runs past the end of the file", nullptr;
        const uint8_t* body = chunk + 8;
        if (!std::memcmp(chunk, "fmt ", 4)) {
            if (!ReadFormat(body, size, f, error)) return nullptr;
            haveFormat = true;
        } else if (!std::memcmp(chunk, "data", 4)) {
            // Without a format, bits and channels are still 0 and the divisions below would divide
            // by zero.
            if (!haveFormat) return error = "the data chunk comes before the format chunk", nullptr;
            size_t step = f.bits / 8;
            // Rounds down to whole samples, then to whole frames: 10 bytes of 16-bit stereo are 5
            // samples, of which 4 are kept.
            size_t count = size / step / f.channels * f.channels;
            if (count > kMaxClipSamples)
                return error = "the clip is too long to hold in memory", nullptr;
            std::vector<int16_t> samples(count);
            for (size_t i = 0; i < count; ++i)
                samples[i] = Sample(body + i * step, f);
            return std::make_shared<AudioClip>(std::move(name), f.channels,
                                               static_cast<int>(f.rate), std::move(samples));
        }
        at += 8 + size + (size & 1);  // chunks are padded to an even size
    }
    return error = haveFormat ? "there is no data chunk" : "there is no format chunk", nullptr;
}

namespace {

// libvorbisfile reads the clip from memory through these.
struct MemoryStream {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

size_t StreamRead(void* out, size_t size, size_t count, void* source) {
    auto& m = *static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    // Whole items only, as with fread: 10 bytes left and a size of 4 give at most 2. StreamSeek
    // keeps `at` within the bytes, so the subtraction cannot wrap.
    size_t n = std::min(count, (m.bytes.size() - m.at) / size);
    std::memcpy(out, m.bytes.data() + m.at, n * size);
    m.at += n * size;
    return n;
}

int StreamSeek(void* source, ogg_int64_t offset, int whence) {
    auto& m = *static_cast<MemoryStream*>(source);
    const auto size = static_cast<ogg_int64_t>(m.bytes.size());
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m.at)
                                            : size;
    // Compares against the room on either side instead of adding first, so a huge offset cannot
    // overflow. Seeking exactly to the end is allowed, which lets a reader learn the size through
    // StreamTell.
    if (offset < -base || offset > size - base) return -1;
    m.at = static_cast<size_t>(base + offset);
    return 0;
}

long StreamTell(void* source) {
    return static_cast<long>(static_cast<MemoryStream*>(source)->at);
}

}  // namespace

std::shared_ptr<const AudioClip> DecodeOgg(std::span<const uint8_t> b, std::string name,
                                           std::string& error) {
    MemoryStream stream{b};
    OggVorbis_File file;
    ov_callbacks io{StreamRead, StreamSeek, nullptr, StreamTell};
    if (ov_open_callbacks(&stream, &file, nullptr, 0, io) != 0)
        return error = "not a readable Ogg Vorbis stream", nullptr;
    std::shared_ptr<const AudioClip> clip;
    const vorbis_info* info = ov_info(&file, -1);
    const int channels = info ? info->channels : 0;
    const long rate = info ? info->rate : 0;
    if (channels < 1 || channels > 2) {
        error = "only mono and stereo are supported";
    } else if (rate < 1000 || rate > 192000) {
        error = "the sample rate is out of range";
    } else {
        std::vector<int16_t> samples;
        char buffer[8192];
        int link = 0;
        for (;;) {
            long n = ov_read(&file, buffer, sizeof buffer, /*bigendian=*/0, /*word=*/2,
                             /*sgned=*/1, &link);
            if (n == OV_HOLE) continue;  // a gap in the data: the rest still plays
            if (n < 0) {
                error = "the Ogg Vorbis stream is damaged";
                break;
            }
            if (n == 0) break;
            // A chained Ogg file may switch format from one link to the next, while a clip has a
            // single one, so each block is checked against the first.
            const vorbis_info* now = ov_info(&file, link);
            if (!now || now->channels != channels || now->rate != rate) {
                error = "the stream changes its channels or sample rate";
                break;
            }
            // n counts bytes, so n / 2 is the samples of all channels together. The check comes
            // before growing, so a long stream stops at the limit rather than filling memory.
            if (samples.size() + static_cast<size_t>(n) / 2 > kMaxClipSamples) {
                error = "the clip is too long to hold in memory";
                break;
            }
            size_t at = samples.size();
            samples.resize(at + static_cast<size_t>(n) / 2);
            std::memcpy(samples.data() + at, buffer, static_cast<size_t>(n) / 2 * 2);
        }
        samples.resize(samples.size() / static_cast<size_t>(channels) *
                       static_cast<size_t>(channels));
        // An empty `error` is what marks success, so the caller must pass it in empty; a message
        // left from earlier would discard a good clip.
        if (error.empty())
            clip = std::make_shared<AudioClip>(std::move(name), channels, static_cast<int>(rate),
                                               std::move(samples));
    }
    ov_clear(&file);
    return clip;
}

std::shared_ptr<const AudioClip> DecodeAudio(std::span<const uint8_t> b, std::string name,
                                             std::string& error) {
    if (b.size() >= 4 && !std::memcmp(b.data(), "RIFF", 4))
        return DecodeWav(b, std::move(name), error);
    if (b.size() >= 4 && !std::memcmp(b.data(), "OggS", 4))
        return DecodeOgg(b, std::move(name), error);
    error = "neither a WAV nor an Ogg file";
    return nullptr;
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view contentPath) {
    static AssetCache<const AudioClip> cache(
        [](const std::filesystem::path& file, std::string_view path,
           std::string& error) -> std::shared_ptr<const AudioClip> {
            std::string bytes;
            if (!ReadWholeFile(file, bytes, error)) return nullptr;
            // The clip is named by its content path, which is what lets FieldCodec::Write save a
            // clip as its name and Read load it back.
            return DecodeAudio({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                               std::string(path), error);
        });
    return cache.Get(contentPath);
}

void FieldCodec<AudioClipRef>::Read(AudioClipRef& v, const Json& j, FieldContext& ctx) {
    ReadContentField(v, j, ctx, "a .wav or .ogg file", AudioClip::Load);
}

Json FieldCodec<AudioClipRef>::Write(const AudioClipRef& v) {
    return v ? Json(v->name()) : Json(nullptr);
}

}  // namespace engine
