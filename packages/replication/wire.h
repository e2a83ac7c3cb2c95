// The encodings of the replication protocol (docs/protocol.md): little-endian integers,
// packed unsigned integers, strings with a 16-bit byte count, and messages framed by a
// 16-bit length and a 16-bit type. Plain C++ with no engine underneath, so the fuzz target
// builds it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replication {

// A string of this many UTF-8 bytes or more cannot be written nor read.
inline constexpr size_t kMaxStringBytes = 32768;
// The first four bytes of a message: its length (of what follows them) and its type.
inline constexpr size_t kHeaderBytes = 4;
inline constexpr size_t kMaxMessageBytes = kHeaderBytes + 0xFFFF;

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view s);
// The characters (code points) of well-formed UTF-8.
size_t Utf8Characters(std::string_view s);

// Poses as the server sends them: a position in steps of 1/64 m, as 32-bit integers below
// 2^30 steps either way (16,777 km; farther is held at the edge), and a rotation in 32 bits: the
// index of the quaternion's largest component (2 bits), then the other three, in order,
// each in 10 bits over -1/sqrt(2) .. 1/sqrt(2) (the largest follows from them). Every 32-bit
// value is a rotation, and one comes back within 0.15 degree of what was packed.
inline constexpr float kPositionSteps = 64;  // a metre
inline constexpr int32_t kPositionLimit = (1 << 30) - 1;
int32_t QuantizePosition(float metres);          // NaN is 0
uint32_t PackRotation(const float q[4]);         // x, y, z, w; a zero or non-finite one is identity
void UnpackRotation(uint32_t bits, float q[4]);  // a unit quaternion
// Signed numbers as packed ones: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
inline uint32_t ZigZag(int32_t v) {
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}
inline int32_t UnZigZag(uint32_t v) {
    return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1);
}

// Builds bytes. A write that cannot be encoded (a string too long) puts the writer in error:
// the first error is kept and later writes do nothing.
class NetWriter {
  public:
    void WriteByte(uint8_t v);
    void WriteUInt16(uint16_t v);
    void WriteUInt32(uint32_t v);
    void WritePackedUInt32(uint32_t v);
    void WriteFloat(float v);
    void WriteBytes(const uint8_t* data, size_t size);
    // A 16-bit byte count, then the bytes. Fails with "Serialize(string) too long: " and
    // the length in characters from kMaxStringBytes bytes up.
    void WriteString(std::string_view s);

    // A message: StartMessage leaves room for the length, FinishMessage writes it. One
    // writer holds one message at a time.
    void StartMessage(uint16_t type);
    void FinishMessage();

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void Fail(std::string message);
    void Clear();

  private:
    std::vector<uint8_t> bytes_;
    size_t messageStart_ = SIZE_MAX;
    std::string error_;
};

// Reads bytes that came from outside: every read checks what is left, and the first thing
// that does not fit (past the end, an overlong or unknown packed form, a string that is too
// long or not UTF-8) puts the reader in error. Reads in error return zero or empty values.
class NetReader {
  public:
    NetReader() = default;
    NetReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit NetReader(const std::vector<uint8_t>& bytes) : NetReader(bytes.data(), bytes.size()) {}

    uint8_t ReadByte();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    // Only the shortest form of each value is taken.
    uint32_t ReadPackedUInt32();
    // Any 32-bit float, infinities and NaN included.
    float ReadFloat();
    // Fails with "ReadString() too long: " and the count from kMaxStringBytes up.
    std::string ReadString();
    // A dirty mask (packed); bits outside `known` are an error.
    uint32_t ReadDirtyMask(uint32_t known);
    // The next `size` bytes as a reader of their own; this one moves past them.
    NetReader Take(size_t size);

    size_t remaining() const { return ok() ? size_ - pos_ : 0; }
    size_t position() const { return pos_; }
    const uint8_t* current() const { return data_ + pos_; }
    bool ok() const { return error_.empty(); }
    // Read to the end with no error: a message that has more in it than its reader took is
    // as malformed as one that has less.
    bool Complete() const { return ok() && pos_ == size_; }
    const std::string& error() const { return error_; }
    void Fail(std::string message);

  private:
    bool Need(size_t n, const char* what);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0, pos_ = 0;
    std::string error_;
};

}  // namespace replication
