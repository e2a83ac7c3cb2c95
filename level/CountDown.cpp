#include "level/CountDown.h"

#include <fmt/format.h>

#include "engine/math.h"

std::string TimeLeftText(float timeLeft) {
    // Written from the whole number, so a slightly negative time shows "0", not "-0".
    return fmt::format("Time Left:{}", engine::RoundHalfEvenToInt(timeLeft));
}
