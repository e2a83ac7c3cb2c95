// Spawn placement: puts its object on one of the level's spawn points when it starts.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"

class SpawnOnStart final : public engine::Component {
  public:
    // Takes the pose of a random active object tagged "Spawn", drawn from all but the last
    // five the engine lists (so seven or more are needed for a real choice).
    void Start() override;

    static void Reflect(engine::TypeBuilder<SpawnOnStart>&) {}
};
