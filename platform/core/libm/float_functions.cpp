// Our tanf, asinf, acosf, atanf and atan2f: the same bits on every CPU (float_functions.h).
// Series in double, evaluated by Horner's rule with no fused multiply-add (the build's
// -ffp-contract=off), after exact or near-exact argument reductions.
#include "platform/core/libm/float_functions.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <limits>

namespace throttle::libm {
namespace {

constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTanEighthPi = 0.41421356237309504880;  // tan(pi / 8)

// atan(u) = u - u^3/3 + u^5/5 - ... for |u| <= tan(pi / 8): 21 terms leave an error below
// 1e-17 relative.
constexpr auto kAtanCoefficients = [] {
    std::array<double, 21> c{};
    for (size_t k = 0; k < c.size(); ++k)
        c[k] = (k % 2 ? -1.0 : 1.0) / static_cast<double>(2 * k + 1);
    return c;
}();

// c[0] + c[1] z + c[2] z^2 + ...
template <size_t N>
double Polynomial(const std::array<double, N>& c, double z) {
    double sum = 0;
    for (size_t k = N; k-- > 0;)
        sum = sum * z + c[k];
    return sum;
}

double AtanSeries(double u) {
    return u * Polynomial(kAtanCoefficients, u * u);
}

// atan(t) for 0 <= t (t may be infinite).
double AtanOfNonNegative(double t) {
    bool inverted = t > 1;
    if (inverted) t = 1 / t;
    double a = t > kTanEighthPi ? kQuarterPi + AtanSeries((t - 1) / (t + 1)) : AtanSeries(t);
    return inverted ? kHalfPi - a : a;
}

double Atan2Double(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    double ax = std::fabs(x), ay = std::fabs(y), a;
    bool left = std::signbit(x);  // -0 counts as the left half: atan2(+0, -0) is pi
    if (ay == 0)
        a = left ? kPi : 0;
    else if (std::isinf(ax) && std::isinf(ay))
        a = left ? 3 * kQuarterPi : kQuarterPi;
    else if (ax == 0 || std::isinf(ay))
        a = kHalfPi;
    else if (std::isinf(ax))
        a = left ? kPi : 0;
    else {
        a = ay > ax ? kHalfPi - AtanOfNonNegative(ax / ay) : AtanOfNonNegative(ay / ax);
        if (left) a = kPi - a;
    }
    return std::copysign(a, y);
}

// sqrt(1 - x^2) for |x| <= 1, exact up to the square root: 1 - x and 1 + x of a float are
// exact in double, and so is their product (two 25-bit significands).
double Cofactor(float x) {
    return std::sqrt((1.0 - x) * (1.0 + x));
}

float DomainError() {
    errno = EDOM;
    return std::numeric_limits<float>::quiet_NaN();
}

// x - k pi/2 with pi/2 in three parts of 33 bits (each k * part exact for |k| < 2^20).
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

// sin and cos of |r| <= pi/4 by their series: 11 terms each leave an error below 1e-17.
// kTrigCoefficients[n] = (-1)^(n/2) / n!, so even n are cos's and odd n sin's.
constexpr auto kTrigCoefficients = [] {
    std::array<double, 22> c{};
    double factorial = 1;
    for (size_t n = 0; n < c.size(); ++n) {
        if (n > 1) factorial *= static_cast<double>(n);
        c[n] = (n / 2 % 2 ? -1.0 : 1.0) / factorial;
    }
    return c;
}();
constexpr auto Every2nd(size_t first) {
    std::array<double, 11> c{};
    for (size_t k = 0; k < c.size(); ++k)
        c[k] = kTrigCoefficients[first + 2 * k];
    return c;
}
constexpr auto kSinCoefficients = Every2nd(1);
constexpr auto kCosCoefficients = Every2nd(0);

}  // namespace

float Tan(float x) {
    if (std::isnan(x)) return x;
    if (std::isinf(x)) return DomainError();
    double k = std::floor(x * (2 / kPi) + 0.5);
    double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    double z = r * r;
    double s = r * Polynomial(kSinCoefficients, z), c = Polynomial(kCosCoefficients, z);
    bool odd = std::fmod(k, 2.0) != 0;
    return static_cast<float>(odd ? -c / s : s / c);
}

float Asin(float x) {
    if (std::isnan(x)) return x;
    if (std::fabs(x) > 1) return DomainError();
    return static_cast<float>(Atan2Double(x, Cofactor(x)));
}

float Acos(float x) {
    if (std::isnan(x)) return x;
    if (std::fabs(x) > 1) return DomainError();
    return static_cast<float>(Atan2Double(Cofactor(x), x));
}

float Atan(float x) {
    if (std::isnan(x)) return x;
    return static_cast<float>(std::copysign(AtanOfNonNegative(std::fabs(x)), x));
}

float Atan2(float y, float x) {
    return static_cast<float>(Atan2Double(y, x));
}

}  // namespace throttle::libm

// The C library's names, so every call in the program reaches the functions above.
extern "C" {
float tanf(float x) noexcept {
    return throttle::libm::Tan(x);
}
float asinf(float x) noexcept {
    return throttle::libm::Asin(x);
}
float acosf(float x) noexcept {
    return throttle::libm::Acos(x);
}
float atanf(float x) noexcept {
    return throttle::libm::Atan(x);
}
float atan2f(float y, float x) noexcept {
    return throttle::libm::Atan2(y, x);
}
}
