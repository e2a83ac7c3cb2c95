/*
 * Turns a stream of frame durations into a quality level. Frame adds counted frames to a window;
 * when the window closes, its mean goes to Measured while a level is being tried, or to Watched
 * afterwards. Either may change the level through Move, which starts a new window. The level stays
 * between 0 and the ceiling, which only falls.
 */
#include "platform/media/quality_governor.h"

#include <algorithm>

namespace engine {

QualityGovernor::QualityGovernor(int levelCount) : QualityGovernor(levelCount, Tuning{}) {}

QualityGovernor::QualityGovernor(int levelCount, Tuning tuning)
    : tuning_(tuning), ceiling_(std::max(0, levelCount - 1)) {
    measuring_ = ceiling_ > 0;
}

bool QualityGovernor::Frame(float seconds, bool stall) {
    if (!(seconds > 0)) return false;  // no time, or not a number
    if (stall || fresh_) {
        fresh_ = false;
        return false;
    }
    windowTime_ += seconds;
    ++windowFrames_;
    if (measuring_ ? windowTime_ < tuning_.measureSeconds && windowFrames_ < tuning_.measureFrames
                   : windowTime_ < tuning_.windowSeconds)
        return false;
    const float window = windowTime_;
    const float mean = window / static_cast<float>(windowFrames_);
    windowTime_ = 0;
    windowFrames_ = 0;
    lastMean_ = mean;
    const int before = level_;
    if (measuring_)
        Measured(mean);
    else
        Watched(mean, window);
    return level_ != before;
}

void QualityGovernor::Measured(float mean) {
    // With the default tuning a mean of up to 15 ms holds (16.7 ms × 0.9).
    if (mean <= tuning_.budget * tuning_.holdFactor) {
        if (level_ < ceiling_) {
            lowerHolds_ = true;
            Move(level_ + 1);
        } else {
            measuring_ = lowerHolds_ = false;
        }
        return;
    }
    if (level_ == 0) {
        measuring_ = lowerHolds_ = false;  // nothing cheaper to go to
        return;
    }
    // Too dear: never again this run. The level below is the answer when it held.
    ceiling_ = level_ - 1;
    // If level 1 held on the way up and level 2 did not, level 1 is taken without measuring it
    // again. After Remeasure at level 2 nothing is known of level 1, so it is measured too.
    const bool settled = lowerHolds_;
    lowerHolds_ = false;
    Move(level_ - 1);
    measuring_ = !settled && level_ > 0;
}

void QualityGovernor::Watched(float mean, float window) {
    // One window that is not slow (by default, a mean of at most about 18.3 ms) sets the sum back
    // to 0.
    slowTime_ = mean > tuning_.budget * tuning_.slowFactor ? slowTime_ + window : 0;
    if (slowTime_ < tuning_.slowSeconds || level_ == 0) return;
    ceiling_ = level_ - 1;
    Move(level_ - 1);
    measuring_ = level_ > 0;  // see at once whether the level below holds
}

void QualityGovernor::Remeasure() {
    measuring_ = ceiling_ > 0;
    lowerHolds_ = false;
    windowTime_ = 0;
    windowFrames_ = 0;
    slowTime_ = 0;
}

void QualityGovernor::Move(int to) {
    level_ = to;
    fresh_ = true;
    windowTime_ = 0;
    windowFrames_ = 0;
    slowTime_ = 0;
}

}  // namespace engine
