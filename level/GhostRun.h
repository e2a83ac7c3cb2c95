// A level's best run, kept beside the settings file so the next attempt can race it: what
// the player's vehicle took from its controls at every fixed step (the forces, torques and
// writes of its body, and each wheel's driving inputs), the pose it had after each step, the
// time at each checkpoint and at the finish, and the build and content version it was driven
// with (a run of another build or of changed content would not drive the same, so it is
// refused).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/physics.h"

struct GhostSample {
    engine::Vector3 position;
    engine::Quaternion rotation;
};

// What one wheel was given for one step.
struct GhostWheelInput {
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;
    float forwardStiffness = 1;
    float sidewaysStiffness = 1;
    float driveInertia = 0;
};

struct GhostRun {
    static constexpr int kMaxWheels = 8;

    std::string build;    // GhostBuildVersion() of the program that drove it
    std::string content;  // GhostContentVersion(level) when it was driven
    std::string level;    // scene name
    float fixedStep = 0.02f;
    float seconds = 0;                 // the finish time
    std::vector<float> checkpoints;    // the time at each checkpoint taken, in order
    std::vector<GhostSample> samples;  // the pose after each fixed step, from the first
    // The body's input at each step (as many as samples) and its wheels' (`wheels` a step,
    // in the vehicle's hierarchy order).
    int wheels = 0;
    std::vector<engine::BodyStepInput> inputs;
    std::vector<GhostWheelInput> wheelInputs;
};

// The game's version, as the ghost file carries it.
std::string GhostBuildVersion();
// A digest of what a run of `level` depends on: its scene file, every prefab, model,
// texture and other JSON file the scene names (and those name), and the content folder's
// own configuration files (content/*.json). The digest of only the configuration for a
// scene that is not listed in build.json.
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

// The stored ghost of `level` for content version `content`: nothing and no line when there
// is none; when there is one that cannot be used, one line (an information line for another
// build or content version, an error otherwise) and nothing.
std::optional<GhostRun> LoadGhost(std::string_view level, std::string_view content);
// Stores `run` as its level's ghost; false with one error line on failure.
bool StoreGhost(const GhostRun& run);

// The time against the ghost's at a checkpoint, as the HUD shows it, to the tenth: "-1.2 s"
// when ahead, "+0.4 s" when behind, "0.0 s" when level.
struct GhostSplit {
    std::string text;
    int sign = 0;  // -1 ahead, +1 behind, 0 level
};
GhostSplit FormatGhostSplit(float playerSeconds, float ghostSeconds);
