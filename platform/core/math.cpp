// The maths of engine/math.h.
#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

// Vectors of length 0.00001 or less become exactly zero. AngleAxis, LookRotation and
// FromToRotation compare with Zero() to detect a missing direction.
Vector3 Vector3::Normalized() const {
    float len = Length();
    if (len > 0.00001f) return *this / len;
    return Zero();
}

float Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.SquaredLength() * to.SquaredLength());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, hence
    // the clamp.
    float c = Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

// The normal need not be unit length, since dividing by its squared length cancels it. For v (1,
// 2, 0) and normal (0, 2, 0), 4 / 4 of the normal is removed, leaving (1, 0, 0). A near-zero
// normal returns v unchanged.
Vector3 ProjectOnPlane(Vector3 v, Vector3 normal) {
    float sq = normal.SquaredLength();
    if (sq < 1e-15f) return v;
    return v - normal * (Dot(v, normal) / sq);
}

// Direction and length move separately: the direction turns by at most maxRadians while the length
// steps by at most maxLengthDelta.
Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadians, float maxLengthDelta) {
    float fromLength = current.Length(), toLength = target.Length();
    // A near-zero vector has no direction to turn, so the step goes in a straight line. The 1e-12
    // test keeps the division from a zero gap even when maxLengthDelta is negative.
    if (fromLength < 1e-5f || toLength < 1e-5f) {
        Vector3 gap = target - current;
        float d = gap.Length();
        return d <= maxLengthDelta || d < 1e-12f ? target : current + gap * (maxLengthDelta / d);
    }
    float length = MoveTowards(fromLength, toLength, maxLengthDelta);
    Vector3 from = current / fromLength, to = target / toLength;
    float angle = std::acos(Clamp(Dot(from, to), -1.0f, 1.0f));
    if (angle <= std::max(maxRadians, 0.0f)) return to * length;
    Vector3 axis = Cross(from, to);
    // Opposite directions have a near-zero cross product, so a perpendicular axis is picked
    // instead: up projected off `from`, or right when `from` itself runs along up.
    if (axis.SquaredLength() < 1e-12f) {
        axis = ProjectOnPlane(Vector3::Up(), from);
        if (axis.SquaredLength() < 1e-6f) axis = ProjectOnPlane(Vector3::Right(), from);
    }
    // AngleAxis normalises the axis, so its length does not matter here. The result is normalised
    // again so that rounding in the turn does not leak into the length.
    Vector3 turned = Quaternion::AngleAxis(std::max(maxRadians, 0.0f) * kRad2Deg, axis) * from;
    return turned.Normalized() * length;
}

// ------------------------------------------------------------------ quaternions

Vector3 operator*(Quaternion q, Vector3 v) {
    // Short form of q * v * inverse(q), valid for unit q only. For 90 degrees about z, q is (0, 0,
    // 0.707, 0.707); with v (1, 0, 0), t is (0, 1.414, 0), and v + (0, 1, 0) + (-1, 0, 0) gives
    // (0, 1, 0).
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The axis may have any length; a near-zero one gives no rotation. A quaternion stores the sine
// and cosine of half the angle, hence the 0.5.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) return Identity();
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// EulerAngles takes rotations apart in this same order, so the two must change together.
Quaternion Quaternion::Euler(Vector3 d) {
    // q = qy * qx * qz: z is applied first, then x, then y.
    Quaternion qx = AngleAxis(d.x, Vector3::Right());
    Quaternion qy = AngleAxis(d.y, Vector3::Up());
    Quaternion qz = AngleAxis(d.z, Vector3::Forward());
    return qy * qx * qz;
}

namespace {

float WrapDegrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative angle such as -0.000001 plus 360 rounds to exactly 360 in float. This second
    // check brings it back to 0, keeping the result below 360.
    if (r >= 360.0f) r -= 360.0f;
    return r == 0.0f ? 0.0f : r;  // no -0 in read-outs
}

// Rotation matrix with the given columns (right, up, forward) as a quaternion.
Quaternion FromBasis(Vector3 x, Vector3 y, Vector3 z) {
    float m00 = x.x, m01 = y.x, m02 = z.x;
    float m10 = x.y, m11 = y.y, m12 = z.y;
    float m20 = x.z, m21 = y.z, m22 = z.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by s, four times one quaternion component, and the branches choose a
    // component that is well away from zero. The identity has trace 3, so s is 4 and w is 1. A
    // half turn about x has trace -1 and m00 = 1, so the next branch gets s = 4 and x = 1. The
    // columns must be perpendicular unit vectors.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

}  // namespace

Vector3 Quaternion::EulerAngles() const {
    // Matrix of q = Ry * Rx * Rz; m12 = -sin(x), m02 / m22 give y, m10 / m11 give z.
    Quaternion q = Normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float m02 = 2 * (xz + wy), m12 = 2 * (yz - wx), m22 = 1 - 2 * (xx + yy);
    float m10 = 2 * (xy + wz), m11 = 1 - 2 * (xx + zz);
    float m00 = 1 - 2 * (yy + zz), m20 = 2 * (xz - wy);
    // Rounding can carry the sine slightly past 1, and asin would then return NaN.
    float sx = Clamp(-m12, -1.0f, 1.0f);
    float ex, ey, ez;
    // m02, m22, m10 and m11 all carry a factor cos(x). Near 90 degrees they shrink to rounding
    // noise and atan2 would return arbitrary angles.
    if (std::fabs(sx) < 0.9999995f) {
        ex = std::asin(sx);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: z and y turn about the same axis; put it all in y.
        ex = sx > 0 ? kPi / 2 : -kPi / 2;
        // With z taken as 0, the first column of the matrix is (cos y, 0, -sin y), so -m20 and m00
        // give y.
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    return {WrapDegrees(ex * kRad2Deg), WrapDegrees(ey * kRad2Deg), WrapDegrees(ez * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.Normalized();
    if (z == Vector3::Zero()) return Identity();
    Vector3 x = Cross(up, z).Normalized();
    if (x == Vector3::Zero()) {
        // Forward along up: any right axis will do; keep it stable.
        x = Cross(Vector3::Forward(), z).Normalized();
        // Reached when forward also runs along the Forward axis, for example when `up` was passed
        // as Forward too.
        if (x == Vector3::Zero()) x = Cross(Vector3::Right(), z).Normalized();
    }
    // `up` is only a hint and need not be perpendicular to forward. Rebuilding y from z and x
    // gives FromBasis the perpendicular unit columns it needs.
    Vector3 y = Cross(z, x);
    return FromBasis(x, y, z);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.Normalized(), b = to.Normalized();
    if (a == Vector3::Zero() || b == Vector3::Zero()) return Identity();
    float d = Clamp(Dot(a, b), -1.0f, 1.0f);
    // Near opposite directions, both the cross product and 1 + d approach zero and cannot be
    // normalised. Any axis perpendicular to `a` serves for the half turn.
    if (d < -0.999999f) {
        Vector3 axis = Cross(Vector3::Right(), a);
        if (axis.SquaredLength() < 1e-6f) axis = Cross(Vector3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Cross(a, b);
    // (a x b, 1 + cos) is the half-angle quaternion scaled by 2 cos(angle / 2), so normalising it
    // avoids trigonometry. From (1, 0, 0) to (0, 1, 0) it is (0, 0, 1, 1), which becomes 90
    // degrees about z.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

float Angle(Quaternion a, Quaternion b) {
    // The dot product is the cosine of half the angle between them. q and -q are the same
    // rotation, so its sign is dropped.
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    // One float step below 1 would already read as about 0.04 degrees, so such values count as
    // equal. RotateTowards relies on getting an exact 0 here.
    return d > 0.9999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    t = Clamp01(t);
    float d = Dot(a, b);
    // Negating b keeps its rotation but makes the blend take the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Below about 1.8 degrees of arc, sin(theta) is too close to zero to divide by well. A
    // straight blend, normalised, is practically the same there.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .Normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    // The weights keep the turning speed constant. With theta at 90 degrees and t = 0.5, both are
    // sin(45) / 1 = 0.707.
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                      a.w * wa + b.w * wb}
        .Normalized();
}

Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    // Also prevents a division by zero below. For rotations 90 degrees apart and maxDegrees 30, t
    // is 1/3; a negative maxDegrees is clamped to 0 by Slerp and returns `from`.
    if (angle == 0.0f) return to;
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

// ---------------------------------------------------------------------- matrices

Matrix4 Matrix4::TRS(Vector3 p, Quaternion r, Vector3 s) {
    // Storage is m[column][row]. The first three columns are the scaled, rotated axes and the
    // fourth is the position, so a point is scaled, then rotated, then moved.
    Matrix4 out;
    Vector3 cx = r * Vector3{s.x, 0, 0}, cy = r * Vector3{0, s.y, 0}, cz = r * Vector3{0, 0, s.z};
    out.m[0][0] = cx.x, out.m[0][1] = cx.y, out.m[0][2] = cx.z, out.m[0][3] = 0;
    out.m[1][0] = cy.x, out.m[1][1] = cy.y, out.m[1][2] = cy.z, out.m[1][3] = 0;
    out.m[2][0] = cz.x, out.m[2][1] = cz.y, out.m[2][2] = cz.z, out.m[2][3] = 0;
    out.m[3][0] = p.x, out.m[3][1] = p.y, out.m[3][2] = p.z, out.m[3][3] = 1;
    return out;
}

Matrix4 Matrix4::Perspective(float fovY, float aspect, float n, float f) {
    Matrix4 out;
    float t = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
    for (auto& c : out.m)
        for (float& v : c)
            v = 0;
    out.m[0][0] = t / aspect;
    out.m[1][1] = t;
    // Depth maps n..f to -1..1 after the divide by w, which is z because of the 1 in m[2][3]. At z
    // = n the sum is -n over w = n, giving -1; at z = f it is f over f, giving 1.
    out.m[2][2] = (f + n) / (f - n);  // +z is in front of the camera
    out.m[2][3] = 1;
    out.m[3][2] = -2 * f * n / (f - n);
    return out;
}

// Maps l..r, b..t and n..f to -1..1 with no perspective. Entries not assigned here keep the values
// of a default Matrix4, and the projection needs those to be the identity's.
Matrix4 Matrix4::Orthographic(float l, float r, float b, float t, float n, float f) {
    Matrix4 out;
    out.m[0][0] = 2 / (r - l);
    out.m[1][1] = 2 / (t - b);
    out.m[2][2] = 2 / (f - n);
    out.m[3][0] = -(r + l) / (r - l);
    out.m[3][1] = -(t + b) / (t - b);
    out.m[3][2] = -(f + n) / (f - n);
    return out;
}

// The product applies `o` first and this matrix second. Each result column is this matrix times
// the same column of `o`.
Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[k][r] * o.m[c][k];
            out.m[c][r] = sum;
        }
    return out;
}

Vector4 Matrix4::operator*(Vector4 v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
            m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

Vector3 Matrix4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    // The divide matters for projection matrices; TRS matrices give w = 1 and skip it. With w = 0
    // the undivided values are returned.
    if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

// w = 0 cancels the translation column, so directions turn and scale but do not move.
Vector3 Matrix4::MultiplyVector(Vector3 v) const {
    Vector4 r = *this * Vector4{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
}

Matrix4 Matrix4::Inverse() const {
    // Cofactor expansion on the flat column-major array.
    const float* a = &m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // inv holds the signed cofactors already transposed, so these four products expand the
    // determinant and reuse work done above.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4 out;
    // Only a determinant of exactly 0 counts as singular, and the caller then gets a default
    // Matrix4 with no error signal.
    if (det == 0) return out;
    float* o = &out.m[0][0];
    for (int i = 0; i < 16; ++i)
        o[i] = inv[i] / det;
    return out;
}

// ------------------------------------------------------------------ scalar maths

float InverseLerp(float a, float b, float v) {
    // Equal ends would divide by zero. Reversed ends work: a = 10, b = 0, v = 4 gives -6 / -10 =
    // 0.6.
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float goal, float maxDelta) {
    // Returning the goal itself lets repeated calls arrive exactly rather than hover around it.
    if (std::fabs(goal - current) <= maxDelta) return goal;
    return current + (goal > current ? maxDelta : -maxDelta);
}

float Repeat(float t, float length) {
    // floor, unlike fmod, wraps negatives upward: -30 with length 360 gives -30 + 360 = 330. A
    // tiny negative t can round to `length` itself, so that end is possible.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Signed shortest turn from a to b, above -180 and up to 180. From 350 to 10, -340 wraps to 20;
// from 10 to 350, 340 becomes -20.
float DeltaAngle(float a, float b) {
    float d = Repeat(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float SmoothDamp(float current, float goal, float& velocity, float smoothTime, float maxSpeed,
                 float dt) {
    // The floor on the time prevents a division by zero when smoothTime is 0.
    float T = std::max(0.0001f, smoothTime);
    float omega = 2.0f / T;
    float x = omega * dt;
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float maxChange = maxSpeed * T;
    // Speed is limited by limiting the gap: the spring pulls toward clampedGoal, at most maxSpeed
    // * T away from current.
    float change = Clamp(current - goal, -maxChange, maxChange);
    float clampedGoal = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    float result = clampedGoal + (change + temp) * k;
    // Never overshoot the real goal.
    if ((goal - current > 0.0f) == (result > goal)) {
        result = goal;
        velocity = 0.0f;
    }
    return result;
}

float SmoothDamp(float current, float goal, float& velocity, float smoothTime, float dt) {
    return SmoothDamp(current, goal, velocity, smoothTime, kInfinity, dt);
}

float SmoothDampAngle(float current, float goal, float& velocity, float smoothTime, float dt) {
    // The goal is re-expressed near current, so 350 to 10 aims at 370 and takes the short way. The
    // result is not wrapped back and may pass 360.
    return SmoothDamp(current, current + DeltaAngle(current, goal), velocity, smoothTime, dt);
}

float RoundHalfEven(float v) {
    double t = v;
    double i = std::trunc(t);
    double f = t - i;
    if (t >= 0) {
        // A double holds any float exactly, so the test for a tie is exact. Ties go to the even
        // neighbour: 2.5 gives 2 and 3.5 gives 4, and below zero -1.5 gives -2.
        if (f == 0.5) return static_cast<float>(std::fmod(i, 2.0) == 0 ? i : i + 1);
        return std::floor(v + 0.5f);
    }
    if (f == -0.5) return static_cast<float>(std::fmod(i, 2.0) == 0 ? i : i - 1);
    return std::ceil(v - 0.5f);
}

// Converting an out-of-range double or NaN to an integer is undefined in C++, so those cases are
// settled before the cast: 3e9 gives 2147483647 and NaN gives 0.
int32_t SaturatingInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t RoundHalfEvenToInt(float v) {
    return SaturatingInt(RoundHalfEven(v));
}

}  // namespace engine
