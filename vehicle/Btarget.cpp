// The turner.
#include "vehicle/Btarget.h"

#include "engine/debug.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/time.h"

void Btarget::Reflect(engine::TypeBuilder<Btarget>& t) {
    t.Field("target", &Btarget::target, "What the object turns toward");
    t.Field("speed", &Btarget::speed, "Turn rate, radians per second");
}

void Btarget::Start() {
    if (!target) engine::Log::Error("Btarget on \"{}\": no target", object().path());
}

void Btarget::Tick() {
    // Start only logs a missing target, so this check guards the dereference below.
    if (!target) return;
    engine::Vector3 toTarget = target->position() - transform().position();
    // The step scales with frame time: at speed 1, a 0.02 s frame turns at most 0.02 radians.
    engine::Vector3 heading = engine::RotateTowards(transform().forward(), toTarget,
                                                    speed * engine::Time::deltaTime(), 0);
    engine::Debug::DrawRay(transform().position(), heading, {1, 0, 0, 1});
    // Built from the heading alone, so roll set elsewhere is not carried over.
    transform().SetRotation(engine::Quaternion::LookRotation(heading));
}
