// The maths the game's read-outs and camera depend on, against worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math.h"

using namespace engine;

namespace {

// This is an absolute tolerance. Near 360 neighbouring floats are about 3e-5 apart, so it still
// leaves a few steps of rounding for angles in degrees.
constexpr float kEps = 1e-4f;

// Compares component by component, so a failure is reported at the line in here and not at the
// caller's. Pass a wider `eps` where the result has gone through several trigonometric steps.
void ExpectNear(Vector3 a, Vector3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(RoundHalfEven, FollowsTheTimerAndSpeedReadoutRules) {
    // Values ending in .5 are exact in a float, so they are true ties and go to the even
    // neighbour: 97.5 and 98.5 both give 98. Anything off the tie rounds to the nearest, as 98.51
    // does to 99.
    struct Case {
        float in;
        int out;
    } cases[] = {
        {2.5f, 2},   {3.5f, 4},    {2.49f, 2},  {-2.5f, -2}, {-3.5f, -4},   {98.5f, 98},
        {97.5f, 98}, {98.51f, 99}, {0.0f, 0},   {-0.3f, 0},  {0.5f, 0},     {1.5f, 2},
        {-0.5f, 0},  {-1.5f, -2},  {57.4f, 57}, {-2.0f, -2}, {99.98f, 100}, {49.5f, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEvenToInt(c.in), c.out) << c.in;
}

TEST(RoundHalfEven, NeverGivesNegativeZeroAsAnInteger) {
    EXPECT_EQ(RoundHalfEvenToInt(-0.3f), 0);
    // Checks the text as well, because a float rounded to -0 would print with a minus sign.
    EXPECT_EQ(std::to_string(RoundHalfEvenToInt(-0.49f)), "0");
}

// One step of the smoothing recipe written out by hand: T = 0.2, dt = 0.02, from 0 to 10.
TEST(SmoothDamp, MatchesTheWorkedRecipe) {
    // With these numbers w = 10, x = 0.2 and k = 1 / 1.22108, about 0.819. Then t = -2, so v comes
    // to about 16.38 and r to 10 - 12k, about 0.17.
    float v = 0;
    float r = SmoothDamp(0.0f, 10.0f, v, 0.2f, kInfinity, 0.02f);
    float w = 2.0f / 0.2f, x = w * 0.02f;
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float u = -10.0f;
    float t = (0.0f + w * u) * 0.02f;
    EXPECT_FLOAT_EQ(v, (0.0f - w * t) * k);
    EXPECT_FLOAT_EQ(r, 10.0f + (u + t) * k);
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 10.0f);
}

TEST(SmoothDamp, MaximumSpeedLimitsTheChange) {
    float v = 0;
    // Goal 100 away, at most 10 m/s with T = 0.2: the goal is clamped to 2 m away.
    float r = SmoothDamp(0.0f, 100.0f, v, 0.2f, 10.0f, 0.02f);
    // The comparison run needs its own velocity, since the first call has already changed `v` and
    // both must start from rest.
    float vFree = 0;
    float free = SmoothDamp(0.0f, 2.0f, vFree, 0.2f, kInfinity, 0.02f);
    EXPECT_FLOAT_EQ(r, free);
}

TEST(SmoothDamp, LandsOnTheGoalInsteadOfOvershooting) {
    // Unchecked, this step would pass the goal: x = 1, k = 1 / 2.715 and t = 4.9 give about 11.77.
    // The result must then be exactly the goal and the velocity exactly zero, or the next step
    // would carry on past it.
    float v = 50;  // racing toward the goal
    float r = SmoothDamp(9.9f, 10.0f, v, 0.2f, kInfinity, 0.1f);
    EXPECT_EQ(r, 10.0f);
    EXPECT_EQ(v, 0.0f);
}

// A step of no length must hand back the position and keep the velocity. Any division by the time
// step would give infinity or NaN here.
TEST(SmoothDamp, StandsStillWithoutTime) {
    float v = 3;
    EXPECT_EQ(SmoothDamp(4.0f, 10.0f, v, 0.3f, 10.0f, 0.0f), 4.0f);
    EXPECT_EQ(v, 3.0f);
}

TEST(SmoothDamp, ConvergesOverTime) {
    // `v` is carried from call to call, as the smoothing needs. The 300 steps make 5 seconds, 25
    // times the smoothing time, and the speed limit holds back the start because 5 is more than 10
    // * 0.2 = 2 away.
    float pos = 0, v = 0;
    for (int i = 0; i < 300; ++i)
        pos = SmoothDamp(pos, 5.0f, v, 0.2f, 10.0f, 1.0f / 60);
    EXPECT_NEAR(pos, 5.0f, 1e-3f);
}

TEST(Angles, RepeatAndDeltaAngle) {
    struct Case {
        float t, length, repeat;
    } repeats[] = {{370, 360, 10}, {-10, 360, 350}, {360, 360, 0}, {0, 360, 0}, {725, 360, 5}};
    for (auto& c : repeats)
        EXPECT_NEAR(Repeat(c.t, c.length), c.repeat, kEps) << c.t;

    struct D {
        float a, b, d;
    } deltas[] = {{359, 1, 2}, {1, 359, -2}, {0, 180, 180}, {0, 181, -179}, {90, 90, 0}};
    for (auto& c : deltas)
        EXPECT_NEAR(DeltaAngle(c.a, c.b), c.d, kEps) << c.a << "->" << c.b;
}

TEST(Angles, SmoothDampAngleTakesTheShortWayAcrossTheSeam) {
    float v = 0;
    // The goal is 2 degrees ahead of 359 across the seam. Plain smoothing toward the number 1
    // would step down and make the velocity negative.
    float r = SmoothDampAngle(359.0f, 1.0f, v, 0.3f, 0.02f);
    EXPECT_GT(r, 359.0f);  // moves up through 360, not down through 180
    EXPECT_GT(v, 0.0f);
}

TEST(Normalise, TinyVectorsBecomeZero) {
    // A length of 9e-6 counts as no direction and gives exactly zero, not a unit vector made out
    // of rounding noise.
    EXPECT_EQ(Vector3(0.000009f, 0, 0).Normalized(), Vector3::Zero());
    ExpectNear(Vector3(0, 3, 4).Normalized(), {0, 0.6f, 0.8f});
}

TEST(Rotations, PositiveXTiltsForwardDownAndYawTurnsRight) {
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::Forward(), {0, -1, 0});
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), {1, 0, 0});
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::Right(), {0, 1, 0});
}

TEST(Rotations, EulerAppliesZThenXThenY) {
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // Quaternion products act from right to left, so the turn about Z, written last, is applied
    // first.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::Up()) *
                        Quaternion::AngleAxis(30, Vector3::Right()) *
                        Quaternion::AngleAxis(50, Vector3::Forward());
    // q and -q are the same rotation, so only the size of the dot product is compared with 1.
    EXPECT_NEAR(std::fabs(Dot(q, manual)), 1.0f, 1e-6f);
}

TEST(Rotations, EulerAnglesRoundTripIntoZeroTo360) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -20, -30}, {350, 340, 330}},
        {{0, 359, 0}, {0, 359, 0}},
        {{45, 180, 0}, {45, 180, 0}},
    };
    // Each input keeps x within 90 degrees of level, so the same three angles can be read back. An
    // expected 0 also fails if a tiny negative error is wrapped to just under 360.
    for (auto& c : cases)
        ExpectNear(Quaternion::Euler(c.in).EulerAngles(), c.out, 1e-2f);
}

TEST(Rotations, LookRotationPointsForwardAlongTheDirection) {
    Vector3 dir = Vector3(1, -1, 2).Normalized();
    Quaternion q = Quaternion::LookRotation(dir);
    ExpectNear(q * Vector3::Forward(), dir);
    EXPECT_NEAR(Dot(q * Vector3::Right(), Vector3::Up()), 0.0f, kEps);  // no roll
    // The camera tilt of a follow camera at distance 4, height 1: about 14 degrees down.
    Vector3 e = Quaternion::LookRotation({0, -1, 4}).EulerAngles();
    // The direction passed in is not of unit length, and the tilt comes out positive because
    // positive x tips forward down.
    EXPECT_NEAR(e.x, std::atan(1.0f / 4.0f) * kRad2Deg, 1e-3f);
    // A zero vector has no direction to look along, so the answer is no rotation.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
}

TEST(Rotations, RotateTowardsStopsAtTheTarget) {
    Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Angle(RotateTowards(a, b, 30), a), 30.0f, 1e-2f);
    // Only 90 degrees lie between the two, so a limit of 200 must end on `b` and not swing past
    // it.
    EXPECT_NEAR(Angle(RotateTowards(a, b, 200), b), 0.0f, 1e-2f);
}

TEST(Rotations, RotateTowardsTurnsADirectionByAtMostTheAngleGiven) {
    struct Case {
        Vector3 from, to;
        // The two limits work separately: one caps the turn, the other the change of length. From
        // length 2 toward 5 with a limit of 1 gives 3.
        float maxRadians, maxLength;
        Vector3 expected;
    };
    // The sine and cosine of 45 degrees, for the case that turns a quarter of pi out of a right
    // angle.
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, kPi / 4, 0, {r, 0, r}},   // part way, length kept
        {{0, 0, 2}, {5, 0, 0}, kPi, 0, {2, 0, 0}},       // all the way, still length 2
        {{0, 0, 2}, {5, 0, 0}, kPi, 1, {3, 0, 0}},       // length moved by at most 1
        {{0, 0, 1}, {0, 0, -3}, kPi / 2, 0, {1, 0, 0}},  // straight behind: a turn about up
        {{0, 1, 0}, {0, -1, 0}, kPi / 2, 0, {0, 0, 1}},  // vertical: about another axis
        {{0, 0, 1}, {0, 5, 5}, 0, 0, {0, 0, 1}},         // no turn allowed
        {{0, 0, 0}, {0, 0, 4}, 1, 1, {0, 0, 1}},         // from nothing: length only
    };
    for (const Case& c : cases) {
        Vector3 got = RotateTowards(c.from, c.to, c.maxRadians, c.maxLength);
        ExpectNear(got, c.expected, 1e-4f);
    }
}

TEST(Angles, AngleBetweenDirections) {
    EXPECT_NEAR(Angle(Vector3::Forward(), Vector3::Right()), 90.0f, kEps);
    // The tolerance is wider here because an arc cosine is very sensitive to rounding close to 180
    // degrees.
    EXPECT_NEAR(Angle(Vector3::Forward(), Vector3::Back()), 180.0f, 1e-2f);
    // A zero vector has no angle to anything; the result is exactly 0 instead of the NaN that
    // dividing by its length would give.
    EXPECT_EQ(Angle(Vector3::Zero(), Vector3::Right()), 0.0f);
}

TEST(Matrices, InverseUndoesAPose) {
    Matrix4 m = Matrix4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 2, 2});
    // The point is scaled, turned and moved, then brought back, so rounding from both trips adds
    // up and needs the wider tolerance.
    ExpectNear(m.Inverse().MultiplyPoint(m.MultiplyPoint({4, 5, 6})), {4, 5, 6}, 1e-3f);
}

}  // namespace
