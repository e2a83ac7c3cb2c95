// The speedometer needle.
#include "vehicle/SpeedC.h"

#include "engine/math.h"

void SpeedC::Reflect(engine::TypeBuilder<SpeedC>&) {}

void SpeedC::Start() {
    thisSpeedo = this;
}

void SpeedC::ShowSpeed(float speed, float min, float max) {
    if (!thisSpeedo) return;
    // An empty scale would divide by zero, so it reads as the low end. Speed 30 on 0..60 gives
    // 0.5, hence 447 degrees.
    float t = min == max ? 0.0f : engine::Clamp01((speed - min) / (max - min));
    float angle = minAngle + (maxAngle - minAngle) * t;
    thisSpeedo->transform().SetEulerAngles({0, 0, angle});
}
