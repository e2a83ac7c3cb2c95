// The program's own tanf, asinf, acosf, atanf and atan2f: accurate, the C rules at the edges,
// the same bits on every CPU, and the ones every call in the program reaches.
#include "platform/core/libm/float_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using throttle::libm::Acos;
using throttle::libm::Asin;
using throttle::libm::Atan;
using throttle::libm::Atan2;
using throttle::libm::Tan;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kSteps = 100000;

// Units in the last place between two finite floats of the same sign or zero.
int64_t UlpsApart(float a, float b) {
    auto key = [](float f) {
        int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? int64_t{INT32_MIN} - i : int64_t{i};
    };
    return std::abs(key(a) - key(b));
}

struct OneArgument {
    const char* name;
    float (*ours)(float);
    double (*exact)(double);  // the double-precision function, rounded once to float
    float from, to;
};

const OneArgument kOneArgument[] = {
    {"tan", Tan, [](double x) { return std::tan(x); }, -10, 10},
    {"tan near its poles", Tan, [](double x) { return std::tan(x); }, 1.5f, 1.6f},
    {"tan far out", Tan, [](double x) { return std::tan(x); }, 1000, 100000},
    {"asin", Asin, [](double x) { return std::asin(x); }, -1, 1},
    {"acos", Acos, [](double x) { return std::acos(x); }, -1, 1},
    {"acos near 1", Acos, [](double x) { return std::acos(x); }, 0.999f, 1},
    {"atan", Atan, [](double x) { return std::atan(x); }, -50, 50},
    {"atan of small", Atan, [](double x) { return std::atan(x); }, -1e-3f, 1e-3f},
};

TEST(FloatFunctions, AreWithinOneUnitInTheLastPlace) {
    for (const OneArgument& f : kOneArgument) {
        int64_t worst = 0;
        for (int i = 0; i <= kSteps; ++i) {
            float x = f.from + (f.to - f.from) * static_cast<float>(i) / kSteps;
            float exact = static_cast<float>(f.exact(x));
            if (std::isinf(exact)) continue;
            worst = std::max(worst, UlpsApart(f.ours(x), exact));
        }
        EXPECT_LE(worst, 1) << f.name;
    }
    int64_t worst = 0;
    for (int i = -300; i <= 300; ++i)
        for (int j = -300; j <= 300; ++j) {
            float y = static_cast<float>(i) / 30, x = static_cast<float>(j) / 30;
            worst = std::max(worst, UlpsApart(Atan2(y, x), static_cast<float>(std::atan2(y, x))));
        }
    EXPECT_LE(worst, 1) << "atan2";
}

TEST(FloatFunctions, FollowTheCRulesForZerosInfinitiesAndNaN) {
    const float pi = static_cast<float>(M_PI), half = static_cast<float>(M_PI / 2),
                quarter = static_cast<float>(M_PI / 4);
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"atan2(+0, +0)", Atan2(0.0f, 0.0f), 0.0f},
        {"atan2(-0, +0)", Atan2(-0.0f, 0.0f), -0.0f},
        {"atan2(+0, -0)", Atan2(0.0f, -0.0f), pi},
        {"atan2(-0, -0)", Atan2(-0.0f, -0.0f), -pi},
        {"atan2(+0, -1)", Atan2(0.0f, -1.0f), pi},
        {"atan2(-0, -1)", Atan2(-0.0f, -1.0f), -pi},
        {"atan2(-0, 1)", Atan2(-0.0f, 1.0f), -0.0f},
        {"atan2(1, 0)", Atan2(1.0f, 0.0f), half},
        {"atan2(-1, -0)", Atan2(-1.0f, -0.0f), -half},
        {"atan2(inf, inf)", Atan2(kInf, kInf), quarter},
        {"atan2(-inf, -inf)", Atan2(-kInf, -kInf), static_cast<float>(-3 * M_PI / 4)},
        {"atan2(1, -inf)", Atan2(1.0f, -kInf), pi},
        {"atan2(-1, inf)", Atan2(-1.0f, kInf), -0.0f},
        {"atan2(-inf, 5)", Atan2(-kInf, 5.0f), -half},
        {"atan2(1e-45, 3e38)", Atan2(1e-45f, 3e38f), 0.0f},
        {"asin(-0)", Asin(-0.0f), -0.0f},
        {"asin(1)", Asin(1.0f), half},
        {"acos(1)", Acos(1.0f), 0.0f},
        {"acos(-1)", Acos(-1.0f), pi},
        {"atan(-0)", Atan(-0.0f), -0.0f},
        {"atan(-inf)", Atan(-kInf), -half},
        {"tan(-0)", Tan(-0.0f), -0.0f},
        {"tan(1e-30)", Tan(1e-30f), 1e-30f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(c.got), std::bit_cast<uint32_t>(c.want)) << c.what;

    for (float nan : {Atan2(kNaN, 1.0f), Atan2(1.0f, kNaN), Atan(kNaN), Tan(kNaN)})
        EXPECT_TRUE(std::isnan(nan));
    struct Outside {
        const char* what;
        float (*f)(float);
        float x;
    } outside[] = {{"asin", Asin, 1.0001f}, {"acos", Acos, -2.0f}, {"tan", Tan, kInf}};
    for (auto [what, f, x] : outside) {
        errno = 0;
        EXPECT_TRUE(std::isnan(f(x))) << what;
        EXPECT_EQ(errno, EDOM) << what;
    }
}

// A hash of every result bit over sweeps that include the inputs where the C library's ARM64
// and x86-64 builds part (about one in a hundred for tan and asin). The ARM64 check runs this
// under the emulator: the number is what every CPU must give.
uint64_t HashOfResults(float (*tan)(float), float (*asin)(float), float (*acos)(float),
                       float (*atan)(float), float (*atan2)(float, float)) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](float f) { h = (h ^ std::bit_cast<uint32_t>(f)) * 1099511628211ull; };
    for (int i = 0; i <= kSteps; ++i) {
        float t = -1 + 2 * static_cast<float>(i) / kSteps;
        mix(tan(t * 1.5f)), mix(asin(t)), mix(acos(t)), mix(atan(t * 20));
    }
    for (int i = -200; i <= 200; ++i)
        for (int j = -200; j <= 200; ++j)
            mix(atan2(i / 40.0f, j / 40.0f));
    return h;
}

TEST(FloatFunctions, GiveTheSameBitsOnEveryCpu) {
    EXPECT_EQ(HashOfResults(Tan, Asin, Acos, Atan, Atan2), 0x6a916be2a0e01271u);
}

// Calls by the C names, through pointers so that nothing is folded at compile time, are
// ours: the program links them in place of the C library's.
TEST(FloatFunctions, TheCNamesAreOurs) {
    float (*volatile tan)(float) = ::tanf;
    float (*volatile asin)(float) = ::asinf;
    float (*volatile acos)(float) = ::acosf;
    float (*volatile atan)(float) = ::atanf;
    float (*volatile atan2)(float, float) = ::atan2f;
    EXPECT_EQ(HashOfResults(tan, asin, acos, atan, atan2),
              HashOfResults(Tan, Asin, Acos, Atan, Atan2));
}

}  // namespace
