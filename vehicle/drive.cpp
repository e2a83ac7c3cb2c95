// The direct mover.
#include "vehicle/drive.h"

#include "engine/time.h"
#include "packages/virtual_input/VirtualInput.h"

void drive::Reflect(engine::TypeBuilder<drive>&) {}

void drive::Tick() {
    float v = VirtualInput::GetAxis("Vertical");
    float h = VirtualInput::GetAxis("Horizontal");
    float dt = engine::Time::deltaTime();
    // Scaling by frame time keeps the speed independent of frame rate. The move comes first, so it
    // follows the heading from before this frame's turn.
    transform().Translate(engine::Vector3::Forward() * (v * speed * dt));
    transform().Rotate(engine::Vector3::Up(), h * rotationSpeed * dt);
}
