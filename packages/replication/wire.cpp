// The protocol's encodings.
#include "packages/replication/wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace replication {

// Each lead byte fixes how many continuation bytes must follow (n) and which of its low bits begin
// the code point. The continuation bytes then add six bits apiece, and the range checks run on the
// finished value. Empty input is valid.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        unsigned char c = b(0);
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07u;
        } else {
            return false;  // a continuation byte first, an overlong lead (C0, C1) or F5..FF
        }
        // The lead and its n continuation bytes must all be there before b(k) looks ahead: with 2
        // bytes left and n = 2, the sequence is cut short.
        if (s.size() - i <= n) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((b(k) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b(k) & 0x3Fu);
        }
        // Two-byte forms need no check here, since a lead of C2 or more already gives at least
        // 0x80. F4 can still reach past the end: F4 90 80 80 comes to 0x110000.
        bool overlong = (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += n + 1;
    }
    return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so C3 A9 is one character. Nothing
// is validated, so malformed text gives a count too.
size_t Utf8Characters(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// ------------------------------------------------------------------ poses

namespace {
constexpr float kHalfRoot2 = 0.70710678f;
// An even number of steps, so 0 (a car's tilt when it stands level) is one of them.
constexpr float kRotationSteps = 1022;
}  // namespace

int32_t QuantizePosition(float metres) {
    // Rounds to the nearest step: 1.51 m is 96.64 steps and becomes 97.
    double steps = std::round(static_cast<double>(metres) * kPositionSteps);
    // Only NaN differs from itself. It has to go before the clamp, which would let it through to
    // an integer cast that is undefined for it. Infinities are held at the limit.
    if (!(steps == steps)) return 0;
    double limit = kPositionLimit;
    return static_cast<int32_t>(std::clamp(steps, -limit, limit));
}

uint32_t PackRotation(const float q[4]) {
    float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // Finite components can land here too, when their squares overflow to infinity or underflow to
    // 0. The identity has length 1, so the call below recurses just once.
    if (!std::isfinite(length2) || length2 <= 0) {
        const float identity[4] = {0, 0, 0, 1};
        return PackRotation(identity);
    }
    float inv = 1 / std::sqrt(length2);
    uint32_t largest = 0;
    for (uint32_t i = 1; i < 4; ++i)
        if (std::fabs(q[i]) > std::fabs(q[largest])) largest = i;
    // q and -q are the same rotation: the one whose largest component is positive.
    float sign = q[largest] < 0 ? -inv : inv;
    // The index goes in first, and the three 10-bit shifts below carry it up to bits 30 and 31.
    uint32_t bits = largest;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        // In a unit quaternion a component that is not the largest is at most 1/sqrt(2) in size,
        // so this division spans -1..1. The clamp takes off rounding error that would spill into
        // the neighbouring field.
        float v = std::clamp(q[i] * sign / kHalfRoot2, -1.0f, 1.0f);
        // -1, 0 and 1 become 0, 511 and 1022, which fit in 10 bits. The code 1023 is not produced.
        bits = (bits << 10) | static_cast<uint32_t>(std::lround((v + 1) / 2 * kRotationSteps));
    }
    return bits;
}

void UnpackRotation(uint32_t bits, float q[4]) {
    uint32_t largest = bits >> 30;
    float sum = 0;
    // The last component packed lies in the lowest bits, so the components come off in reverse
    // order. This must mirror the loop in PackRotation.
    for (int i = 3; i >= 0; --i) {
        if (static_cast<uint32_t>(i) == largest) continue;
        float v = (static_cast<float>(bits & 1023u) / kRotationSteps * 2 - 1) * kHalfRoot2;
        bits >>= 10;
        q[i] = v;
        sum += v * v;
    }
    // Arbitrary bits can make the sum exceed 1 (three values at the edge give 1.5). The max keeps
    // the square root from returning NaN.
    q[largest] = std::sqrt(std::max(0.0f, 1 - sum));
    // Three values near the edge can add up past 1: bring the whole back to unit length.
    float length = std::sqrt(sum + q[largest] * q[largest]);
    for (int i = 0; i < 4; ++i)
        q[i] /= length;
}

// ------------------------------------------------------------------ writer

void NetWriter::WriteByte(uint8_t v) {
    if (ok()) bytes_.push_back(v);
}

void NetWriter::WriteUInt16(uint16_t v) {
    WriteByte(static_cast<uint8_t>(v));
    WriteByte(static_cast<uint8_t>(v >> 8));
}

void NetWriter::WriteUInt32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        WriteByte(static_cast<uint8_t>(v >> shift));
}

// The first byte tells the reader the form: up to 240 it is the value itself, 241 to 248 mean one
// more byte, and 249, 250 and 251 mean two, three and four. The ranges must match those in
// ReadPackedUInt32, which refuses a longer form than needed.
void NetWriter::WritePackedUInt32(uint32_t v) {
    if (v <= 240) {
        WriteByte(static_cast<uint8_t>(v));
    } else if (v <= 2287) {
        // 1000 leaves 760 after subtracting 240, which is 2 * 256 + 248, so the bytes are 243 and
        // 248. The top value, 2287, gives 248 and 255.
        WriteByte(static_cast<uint8_t>(241 + ((v - 240) >> 8)));
        WriteByte(static_cast<uint8_t>((v - 240) & 0xFF));
    } else if (v <= 67823) {
        WriteByte(249);
        WriteByte(static_cast<uint8_t>((v - 2288) >> 8));  // high byte first in this form
        WriteByte(static_cast<uint8_t>((v - 2288) & 0xFF));
    } else if (v < 16777216) {
        WriteByte(250);
        for (int shift = 0; shift < 24; shift += 8)
            WriteByte(static_cast<uint8_t>(v >> shift));
    } else {
        WriteByte(251);
        WriteUInt32(v);
    }
}

void NetWriter::WriteFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteUInt32(bits);
}

void NetWriter::WriteBytes(const uint8_t* data, size_t size) {
    if (ok() && size) bytes_.insert(bytes_.end(), data, data + size);
}

void NetWriter::WriteString(std::string_view s) {
    // Both checks come before the first byte is written, so a refused string leaves no partial
    // data. The limit also keeps the count within 16 bits.
    if (s.size() >= kMaxStringBytes)
        return Fail("Serialize(string) too long: " + std::to_string(Utf8Characters(s)));
    // A peer takes no malformed text, so none is sent either.
    if (!IsValidUtf8(s)) return Fail("Serialize(string) is not UTF-8");
    WriteUInt16(static_cast<uint16_t>(s.size()));
    WriteBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void NetWriter::StartMessage(uint16_t type) {
    // Kept as an offset, not a pointer, because the vector may reallocate as the body grows.
    messageStart_ = bytes_.size();
    WriteUInt16(0);  // the length, once it is known
    WriteUInt16(type);
}

void NetWriter::FinishMessage() {
    // SIZE_MAX means that no message is open, so a stray call changes nothing.
    if (!ok() || messageStart_ == SIZE_MAX) return;
    // The header is not counted: a message begun at offset 10 and ending at 17 has length 3.
    size_t length = bytes_.size() - messageStart_ - kHeaderBytes;
    // The bytes stay in the buffer with their zero length field, so callers have to look at ok()
    // before using them.
    if (length > 0xFFFF) return Fail("message too long: " + std::to_string(length) + " bytes");
    bytes_[messageStart_] = static_cast<uint8_t>(length);
    bytes_[messageStart_ + 1] = static_cast<uint8_t>(length >> 8);
    messageStart_ = SIZE_MAX;
}

void NetWriter::Fail(std::string message) {
    // A non-empty error_ is itself the error state, so the message must contain text.
    if (ok()) error_ = std::move(message);
}

void NetWriter::Clear() {
    bytes_.clear();
    error_.clear();
    messageStart_ = SIZE_MAX;
}

// ------------------------------------------------------------------ reader

void NetReader::Fail(std::string message) {
    if (ok()) error_ = std::move(message);
}

bool NetReader::Need(size_t n, const char* what) {
    if (!ok()) return false;
    // pos_ does not pass size_, so this subtraction cannot wrap, whereas pos_ + n could for a huge
    // n.
    if (size_ - pos_ < n) {
        Fail(std::string(what) + " past the end of the message");
        return false;
    }
    return true;
}

uint8_t NetReader::ReadByte() {
    return Need(1, "a byte") ? data_[pos_++] : 0;
}

uint16_t NetReader::ReadUInt16() {
    if (!Need(2, "a 16-bit integer")) return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t NetReader::ReadUInt32() {
    if (!Need(4, "a 32-bit integer")) return 0;
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | data_[pos_ + static_cast<size_t>(k)];
    pos_ += 4;
    return v;
}

uint32_t NetReader::ReadPackedUInt32() {
    if (!Need(1, "a packed integer")) return 0;
    uint8_t first = data_[pos_];
    size_t more = first <= 240 ? 0 : first <= 248 ? 1 : first == 249 ? 2 : first == 250 ? 3 : 4;
    if (first > 251) {
        Fail("a packed integer starts with " + std::to_string(first));
        return 0;
    }
    // The whole form is checked before p is read, and pos_ moves only once the value is accepted.
    if (!Need(1 + more, "a packed integer")) return 0;
    const uint8_t* p = data_ + pos_ + 1;
    uint32_t v;
    uint32_t least;  // the smallest value that needs this form
    switch (more) {
        case 0:
            v = first, least = 0;
            break;
        case 1:
            // The bytes 243 and 248 give 240 + 512 + 248 = 1000. The bytes 241 and 0 give 240,
            // which fits in a single byte and so is refused below.
            v = 240 + (static_cast<uint32_t>(first - 241) << 8) + p[0], least = 241;
            break;
        case 2:
            v = 2288 + (static_cast<uint32_t>(p[0]) << 8) + p[1], least = 2288;
            break;
        case 3:
            v = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
            least = 67824;
            break;
        default:
            v = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                (static_cast<uint32_t>(p[3]) << 24);
            least = 16777216;
            break;
    }
    if (v < least) {
        Fail("an overlong packed integer (" + std::to_string(v) + " in " +
             std::to_string(more + 1) + " bytes)");
        return 0;
    }
    pos_ += 1 + more;
    return v;
}

float NetReader::ReadFloat() {
    uint32_t bits = ReadUInt32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string NetReader::ReadString() {
    uint16_t count = ReadUInt16();
    // A failed count also reads as 0, so ok() is what separates it from an empty string.
    if (!ok()) return {};
    if (count >= kMaxStringBytes) {
        Fail("ReadString() too long: " + std::to_string(count));
        return {};
    }
    if (!Need(count, "a string")) return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), count);
    if (!IsValidUtf8(s)) {
        Fail("a string that is not UTF-8");
        return {};
    }
    pos_ += count;
    return s;
}

uint32_t NetReader::ReadDirtyMask(uint32_t known) {
    uint32_t mask = ReadPackedUInt32();
    // With known = 7, a mask of 9 fails because of bit 8. A failed read returns 0, which passes
    // here and leaves the first error in place.
    if (mask & ~known) {
        Fail("a dirty mask with unknown bits (" + std::to_string(mask) + ")");
        return 0;
    }
    return mask;
}

// The sub-reader views the same memory without copying, so the buffer must outlive it. A later
// error in it does not reach this reader, so both need checking; if the block does not fit, both
// are in error.
NetReader NetReader::Take(size_t size) {
    if (!Need(size, "a block")) {
        NetReader failed;
        failed.Fail(error_);
        return failed;
    }
    NetReader sub(data_ + pos_, size);
    pos_ += size;
    return sub;
}

}  // namespace replication
