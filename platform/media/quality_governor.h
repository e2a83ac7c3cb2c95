// The engine's own choice of quality level, from measured frame times, for as long as no
// player has chosen one. It starts at the default level, steps down when frames stay over
// the budget (60 Hz) for a few seconds and up when they have clear headroom for longer.
//
// It never oscillates: a step down also lowers the ceiling to the new level, so a level it
// left for being slow is never tried again in the run. Only climbs before the first step
// down are possible, then only steps down.
#pragma once

namespace engine {

class QualityGovernor {
  public:
    struct Tuning {
        float budget = 1.0f / 60;  // seconds a frame may take
        float windowSeconds = 1;   // frame times are averaged over windows this long
        // A window is slow when its mean is over budget × slowFactor, fast when under
        // budget × fastFactor; this many in a row move one level.
        float slowFactor = 1.1f;
        float fastFactor = 0.6f;
        int slowWindows = 3;
        int fastWindows = 5;
        // Longer frames are stalls (a scene load, the app waking up), not the cost of
        // drawing: they are left out.
        float stallSeconds = 0.25f;
    };

    // Starts at `level` of `levelCount` (at least 1), free to use every level.
    QualityGovernor(int level, int levelCount);
    QualityGovernor(int level, int levelCount, Tuning tuning);

    // One frame's real duration, in seconds. Returns true when the level changed (level()
    // has the new one, lastMean() the mean frame time of the window that decided it).
    bool Frame(float seconds);

    int level() const { return level_; }
    // The highest level it may still climb to.
    int ceiling() const { return ceiling_; }
    float lastMean() const { return lastMean_; }

  private:
    void Move(int to);

    Tuning tuning_;
    int level_, ceiling_;
    float windowTime_ = 0;  // real seconds in the present window
    int windowFrames_ = 0;
    int slowRun_ = 0, fastRun_ = 0;  // windows in a row
    bool settling_ = false;          // the window after a change is left out
    float lastMean_ = 0;
};

}  // namespace engine
