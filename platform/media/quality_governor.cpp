/*
 * Averages accepted frame times over a window, counts slow and fast windows in a row, and moves
 * one level once a run is long enough. Frame measures and decides; Move applies the step, clears
 * both runs and marks the next full window to be thrown away. The constructor clamps the start
 * level, so a levelCount of 0 still gives level 0.
 */
#include "platform/media/quality_governor.h"

#include <algorithm>

namespace engine {

QualityGovernor::QualityGovernor(int level, int levelCount)
    : QualityGovernor(level, levelCount, Tuning{}) {}

QualityGovernor::QualityGovernor(int level, int levelCount, Tuning tuning)
    : tuning_(tuning),
      level_(std::clamp(level, 0, std::max(0, levelCount - 1))),
      ceiling_(std::max(0, levelCount - 1)) {}

bool QualityGovernor::Frame(float seconds) {
    if (seconds <= 0 || seconds > tuning_.stallSeconds) return false;
    windowTime_ += seconds;
    ++windowFrames_;
    if (windowTime_ < tuning_.windowSeconds) return false;
    const float mean = windowTime_ / static_cast<float>(windowFrames_);
    windowTime_ = 0;
    windowFrames_ = 0;
    if (settling_) {
        settling_ = false;
        return false;
    }
    // With the default tuning a mean above about 18.3 ms is slow and one below 10 ms is fast; a
    // mean between them resets both runs.
    const bool slow = mean > tuning_.budget * tuning_.slowFactor;
    const bool fast = mean < tuning_.budget * tuning_.fastFactor;
    slowRun_ = slow ? slowRun_ + 1 : 0;
    fastRun_ = fast ? fastRun_ + 1 : 0;
    lastMean_ = mean;
    if (slowRun_ >= tuning_.slowWindows && level_ > 0) {
        ceiling_ = level_ - 1;
        Move(level_ - 1);
        return true;
    }
    if (fastRun_ >= tuning_.fastWindows && level_ < ceiling_) {
        Move(level_ + 1);
        return true;
    }
    return false;
}

void QualityGovernor::Move(int to) {
    level_ = to;
    slowRun_ = fastRun_ = 0;
    settling_ = true;
}

}  // namespace engine
