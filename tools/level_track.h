// Levels: a track walked piece by piece from a start pose (straights, curves, rises, ramps,
// gaps, bridges), markers along it (checkpoints, the finish, pickups, hazards), the ground
// it runs over, props beside it, the player's vehicle, the camera, the HUD and the rules.
#pragma once

#include <string>
#include <vector>

#include "tools/scene_build.h"

namespace levelgen {

// Where the road's centre is, on its surface, and which way it heads (degrees, 0 along +z,
// positive to the right).
struct Pose {
    Vec3 p;
    double yaw = 0;
};
Vec3 Forward(double yawDegrees);
Vec3 Right(double yawDegrees);

// One point of the road's centre line, every couple of metres: what props keep clear of,
// what rivals follow and what a scripted drive steers along.
struct LinePoint {
    Pose pose;
    double distance = 0;  // metres along the road from the start
    bool gap = false;     // in the air (a jump)
    // What a scripted drive should hold here, m/s (a piece's "drive": {"min", "max"}).
    double minSpeed = 0, maxSpeed = 1e9;
};

// The colours of a level's world.
struct Theme {
    const char* sky;
    const char* fog;
    const char* ambient;
    const char* ground;
    const char* water;
    const char* road;
    const char* kerb;
    const char* trunk;
    const char* leaves;
    const char* rock;
    double fogStart, fogEnd;
};
const Theme& ThemeNamed(const std::string& name);

// The centre line of a level description, without building the scene.
std::vector<LinePoint> CentreLine(const Json& description);

Json LevelScene(const std::string& name, const Json& d, std::vector<GeneratedFile>* extra);

}  // namespace levelgen
