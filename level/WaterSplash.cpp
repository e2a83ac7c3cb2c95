#include "level/WaterSplash.h"

#include "engine/reflect.h"
#include "engine/time.h"

void WaterSplash::Reflect(engine::TypeBuilder<WaterSplash>& t) {
    t.Field("spray", &WaterSplash::spray, "The ParticleSystem the splash throws")
        .Field("surfaceHeight", &WaterSplash::surfaceHeight, "World y of the water, m")
        .Field("drops", &WaterSplash::drops, "Particles in one splash")
        .Range(0, 1000)
        .Field("speed", &WaterSplash::speed, "m/s up at the start");
}

void WaterSplash::OnTriggerEnter(engine::Collider& other) {
    if (!spray) return;
    const engine::Rigidbody* body = other.attachedRigidbody();
    double now = engine::Time::time();
    // The colliders of one body enter in the same step: one splash for them.
    if (body && body == last_ && now - lastTime_ < 0.5) return;
    last_ = body, lastTime_ = now;
    engine::Vector3 at = (body ? body->transform() : other.transform()).position();
    at.y = surfaceHeight;
    // The spray flies up and a little on the way the body was going.
    engine::Vector3 carried = body ? body->velocity() * 0.3f : engine::Vector3{};
    spray->Emit(at, {carried.x, speed, carried.z}, drops);
}
