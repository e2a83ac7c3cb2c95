// Vectors, rotations and the maths operations the game relies on, in 32-bit floats.
// World: y up, left-handed, metres; angles in degrees. Euler angles apply z, then x,
// then y; a positive rotation about x tilts the forward axis (+z) downward.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Down() { return {0, -1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Left() { return {-1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
    static constexpr Vector3 Back() { return {0, 0, -1}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3&) const = default;

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SquaredLength() const { return x * x + y * y + z * z; }
    // The vector divided by its length; one not longer than 0.00001 gives zero.
    Vector3 Normalized() const;
};

constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}
constexpr float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vector3 Scale(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Distance(Vector3 a, Vector3 b) {
    return (a - b).Length();
}
constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}
// Angle between two directions, 0 to 180 degrees (0 when either is zero).
float Angle(Vector3 from, Vector3 to);
// `v` with its component along `normal` removed.
Vector3 ProjectOnPlane(Vector3 v, Vector3 normal);
// `current` turned toward the direction of `target` by at most `maxRadians`, its length
// moved toward target's by at most `maxLengthDelta` (0 keeps it). Straight opposite
// directions turn about an axis at right angles to them (the world up where it can be),
// so a half turn takes its time rather than flipping at once.
Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadians, float maxLengthDelta);

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

// Linear colour, components 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

// A unit quaternion; rotating v is q * v.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion Identity() { return {}; }
    // Rotation by `degrees` about `axis` (normalised here).
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Rotation by the Euler angles (degrees): about z, then x, then y.
    static Quaternion Euler(Vector3 degrees);
    static Quaternion Euler(float x, float y, float z) { return Euler({x, y, z}); }
    // Rotation whose forward axis (+z) points along `forward` and whose up axis lies in the
    // plane of `forward` and `up`. A zero `forward` gives the identity.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
    // Shortest rotation taking direction `from` to direction `to`.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);

    // Euler angles (degrees, each in [0, 360)) that Euler() turns back into this rotation.
    Vector3 EulerAngles() const;
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Quaternion Normalized() const;

    constexpr bool operator==(const Quaternion&) const = default;
};

// Inline: transforms and physics multiply and normalise rotations on every object each frame.
inline Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quaternion Quaternion::Normalized() const {
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len < 1e-15f) return Identity();
    return {x / len, y / len, z / len, w / len};
}
Vector3 operator*(Quaternion q, Vector3 v);
float Dot(Quaternion a, Quaternion b);
// Angle in degrees between two rotations.
float Angle(Quaternion a, Quaternion b);
// Turns `from` toward `to` by at most `maxDegrees`.
Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
Quaternion Slerp(Quaternion a, Quaternion b, float t);

// Column-major 4x4 matrix (m[column][row]) for cameras and the renderer.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 Identity() { return {}; }
    static Matrix4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    // Perspective projection of a left-handed view (camera looks along +z) into GL clip
    // space; `fovY` in degrees.
    static Matrix4 Perspective(float fovY, float aspect, float zNear, float zFar);
    static Matrix4 Orthographic(float left, float right, float bottom, float top, float zNear,
                                float zFar);
    Matrix4 operator*(const Matrix4& o) const;
    Vector4 operator*(Vector4 v) const;
    Vector3 MultiplyPoint(Vector3 p) const;   // with perspective divide
    Vector3 MultiplyVector(Vector3 v) const;  // no translation
    Matrix4 Inverse() const;
};

// ---------------------------------------------------------------- scalar helpers

constexpr float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
constexpr int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
constexpr float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
// A number as an int the checked way, for every float-to-int conversion of a value that
// can come from outside: the whole part (toward zero), saturating at the int32 range, 0 for
// NaN. A bare static_cast of a float past the range is undefined behaviour.
int32_t SaturatingInt(double v);
float InverseLerp(float a, float b, float v);
float MoveTowards(float current, float goal, float maxDelta);

// t wrapped into [0, length]: t - floor(t / length) * length, clamped to [0, length].
float Repeat(float t, float length);
// Shortest signed difference from angle a to angle b, in (-180, 180] degrees.
float DeltaAngle(float a, float b);

// Critically damped smoothing of `current` toward `goal` over roughly `smoothTime` seconds,
// never faster than `maxSpeed`. `velocity` is the caller's state, updated in place; `dt` is
// the frame's game-time delta in seconds.
float SmoothDamp(float current, float goal, float& velocity, float smoothTime, float maxSpeed,
                 float dt);
float SmoothDamp(float current, float goal, float& velocity, float smoothTime, float dt);
// SmoothDamp toward the nearest equivalent of `goal` (degrees), with no speed limit.
float SmoothDampAngle(float current, float goal, float& velocity, float smoothTime, float dt);

// Round to the nearest whole number, an exact half going to the even neighbour: 2.5 gives
// 2, 3.5 gives 4, -2.5 gives -2. Exactness matters for on-screen read-outs, so this follows
// one fixed recipe: the half test is made on the value widened to double, every other
// case rounds in 32-bit float (floor(v + 0.5) or ceil(v - 0.5)).
float RoundHalfEven(float v);
// RoundHalfEven as an integer (saturating at the int32 range).
int32_t RoundHalfEvenToInt(float v);

}  // namespace engine
