// The engine's own choice of quality level, from measured frame times, for as long as no
// player has chosen one.
//
// It measures first: from the lowest level upwards, each level is drawn for half a second
// (30 frames at most) and kept when it holds the budget (60 Hz) with a margin, so the game comes to
// the highest level that holds within a few seconds. A level that does not hold lowers the ceiling
// below it for the rest of the run, and the level below is the answer (or is measured in turn,
// going down). After a scene load it measures again from where it is, never above the ceiling.
// Between measurements it watches: once slow windows in a row add up to a few seconds of play (one
// 48 s frame is enough on its own) it steps down one level and measures there.
//
// It never oscillates: every move down lowers the ceiling for good, so a level it left for
// being slow is never tried again, and it climbs only to levels never found slow.
//
// Frames are told apart by their cause, not their length: a frame the caller marks as a
// stall (a scene built or woken, the app back from the background, a resized screen) and
// the first frame at a new level (which makes its images and shaders) are left out,
// whatever they took; every other frame counts, however long it took.
#pragma once

namespace engine {

class QualityGovernor {
  public:
    struct Tuning {
        float budget = 1.0f / 60;  // seconds a frame may take
        // Measuring: a level is drawn for this long or this many frames, whichever comes
        // first (the display shows one a refresh whatever they take), and holds when its
        // mean frame is at most budget × holdFactor (the margin keeps a display's 60 Hz when
        // frames vary).
        float measureSeconds = 0.5f;
        int measureFrames = 30;
        float holdFactor = 0.9f;
        // Watching: frame times averaged over windows this long; a window is slow when its
        // mean is over budget × slowFactor, and once slow windows in a row cover slowSeconds
        // of play the level goes down one.
        float windowSeconds = 1;
        float slowFactor = 1.1f;
        float slowSeconds = 3;
    };

    // Measures from level 0 of `levelCount` (at least 1) up.
    explicit QualityGovernor(int levelCount);
    QualityGovernor(int levelCount, Tuning tuning);

    // One frame's real duration, in seconds; `stall`: the frame did work that is not the
    // cost of drawing and is left out. Returns true when the level changed (level() has the
    // new one, lastMean() the mean frame time of the window that decided it).
    bool Frame(float seconds, bool stall = false);
    // A new scene: measure again from the present level, up while the next holds (below the
    // ceiling), down while the present one does not.
    void Remeasure();

    int level() const { return level_; }
    // The highest level it may still climb to.
    int ceiling() const { return ceiling_; }
    // True while it is measuring: frames should then be timed to the end of their drawing,
    // not to the display's next refresh, which hides headroom.
    bool measuring() const { return measuring_; }
    float lastMean() const { return lastMean_; }

  private:
    void Move(int to);
    void Measured(float mean);
    void Watched(float mean, float window);

    Tuning tuning_;
    int level_ = 0, ceiling_;
    bool measuring_ = true;
    bool lowerHolds_ = false;  // the level below was measured to hold on the way up
    bool fresh_ = false;       // the next frame is the first at a new level
    float windowTime_ = 0;     // real seconds in the present window
    int windowFrames_ = 0;
    float slowTime_ = 0;  // seconds of slow windows in a row
    float lastMean_ = 0;
};

}  // namespace engine
