// The props kit: low-poly models of the things that stand beside the road (arches, lamp
// posts, trees, barriers, ramps, buildings) as OBJ files with their shade baked into the
// vertex colours (darker at the foot, where the ground hides the sky), and the prefabs the
// level tool places. Everything stands on its origin: the lowest point of a model is y = 0.
#pragma once

#include <string>
#include <vector>

#include "tools/scene_build.h"

namespace levelgen {

// Prefabs of the kit (content paths). Each has its parts as children named below, so a
// level can tint them with overrides; "Blob" is the soft dark patch on the ground under it.
inline constexpr const char* kLampPrefab = "prefabs/props/lamp.json";        // Pole, Bulb
inline constexpr const char* kTreePrefab = "prefabs/props/tree.json";        // Trunk, Crown
inline constexpr const char* kPinePrefab = "prefabs/props/pine.json";        // Trunk, Crown
inline constexpr const char* kBarrierPrefab = "prefabs/props/barrier.json";  // Block
inline constexpr const char* kRampPrefab = "prefabs/props/ramp.json";        // Deck
// Building prefabs by floors (2, 4 or 8): "Block", one metre square, scaled by the level.
std::string BuildingPrefab(int floors);
// The floors of the building prefab that best fits `height` metres.
int BuildingFloors(double height);

// Models for parts the level tool sizes itself (content paths).
inline constexpr const char* kArchPostModel = "models/arch_post.obj";
inline constexpr const char* kArchBeamModel = "models/arch_beam.obj";  // 1 m long along x
inline constexpr const char* kBlobModel = "models/blob.obj";  // 1 m across, a hair above y = 0

// Every file of the kit: the models under content/models and the prefabs under
// content/prefabs/props.
std::vector<GeneratedFile> PropsKitFiles();

// A soft dark patch on the ground, `diameter` metres across, painted like the ground there.
Json Blob(double diameter, const std::string& groundTexture, const std::string& groundColor);

}  // namespace levelgen
