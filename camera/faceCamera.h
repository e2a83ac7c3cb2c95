// A billboard: after every per-frame tick (so a camera moved in a tick is faced in the same
// frame) its object turns its forward axis toward the main camera, world up as up. A text
// label reads from -z, so put a TextMesh on a child turned 180 degrees about y.
#pragma once

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scene.h"

class faceCamera final : public engine::Component {
  public:
    void LateTick() override {
        if (engine::Camera* cam = engine::Camera::main())
            transform().LookAt(cam->transform().position(), engine::Vector3::Up());
    }
    static void Reflect(engine::TypeBuilder<faceCamera>&) {}
};
