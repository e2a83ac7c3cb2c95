// The float functions whose C library versions give different last bits on different CPUs
// (glibc's tanf, asinf, acosf, atanf and atan2f: its ARM64 build fuses multiply-adds, and
// about one input in a hundred to a thousand ends one bit apart from x86-64). Ours use only
// +, -, *, / and sqrt in double, compiled without contraction, so every CPU gives the same
// bits; each is within one unit in the last place (nearly always correctly rounded).
//
// float_functions.cpp also defines the C names (tanf, atan2f, ...) with these, and the
// library is linked whole into every program, so the game, its packages and Bullet call
// ours wherever they call the C library's.
#pragma once

namespace throttle::libm {

float Tan(float x);   // radians; accurate for |x| below about 8e5 (then still the same bits)
float Asin(float x);  // NaN outside [-1, 1]
float Acos(float x);  // NaN outside [-1, 1]
float Atan(float x);
float Atan2(float y, float x);  // the C rules for zeros, signs and infinities

}  // namespace throttle::libm
