// A level's best run, kept beside the settings file so the next attempt can race it: the
// player's vehicle pose at every fixed step from the level's start to the goal, the finish
// time, and the build and content version it was driven with (a run of another build or of
// changed level content would not drive the same, so it is refused).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

struct GhostSample {
    engine::Vector3 position;
    engine::Quaternion rotation;
};

struct GhostRun {
    std::string build;    // GhostBuildVersion() of the program that drove it
    std::string content;  // GhostContentVersion(level) when it was driven
    std::string level;    // scene name
    float fixedStep = 0.02f;
    float seconds = 0;                 // the finish time
    std::vector<GhostSample> samples;  // one per fixed step, from the first
};

// The game's version, as the ghost file carries it.
std::string GhostBuildVersion();
// A digest of the level's scene file and the prefabs it names (as listed in build.json);
// the digest of nothing for a scene that is not listed.
std::string GhostContentVersion(std::string_view level);
// "ghost-1.json"; bytes other than letters, digits, '-' and '_' become "%XX".
std::string GhostFileName(std::string_view level);

std::string SerializeGhost(const GhostRun& run);

struct GhostRead {
    std::optional<GhostRun> run;  // set when the file is usable for `level` in this build
    std::string refusal;          // why not: "cut short", "made with build 0.0 (this is 0.1)"
    bool otherVersion = false;    // the refusal is another build or content version
};
GhostRead ParseGhost(std::string_view bytes, std::string_view level, std::string_view build,
                     std::string_view content);

// The stored ghost of `level`: nothing and no line when there is none; when there is one
// that cannot be used, one line (an information line for another build or content version,
// an error otherwise) and nothing.
std::optional<GhostRun> LoadGhost(std::string_view level);
// Stores `run` as its level's ghost; false with one error line on failure.
bool StoreGhost(const GhostRun& run);
