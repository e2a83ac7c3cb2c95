// Smoke and skid marks from sliding tyres. Goes on a vehicle; every WheelCollider on it or
// below it (up to SkidMarks::kStrips) is watched each physics step: while a wheel stands
// on the ground and its tread slides faster than `slideSpeed`, it puffs smoke into `smoke`
// and lays a mark into `marks`, both stronger as the slide nears `fullSlide`. Either
// reference may be left unset. The effects themselves keep to the quality level's budget.
#pragma once

#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/scene.h"

class TyreEffects : public engine::Component {
  public:
    engine::Ref<engine::ParticleSystem> smoke;
    engine::Ref<engine::SkidMarks> marks;
    float slideSpeed = 2.5f;    // m/s of tread over the ground where the effects begin
    float fullSlide = 8;        // m/s at which they are strongest
    float puffsPerSecond = 24;  // per wheel, at the strongest
    float markHeight = 0.02f;   // metres over the ground, so a mark never flickers in it

    void Start() override;
    void FixedTick() override;
    static void Reflect(engine::TypeBuilder<TyreEffects>& t);

    // How fast the tread slides over the ground (m/s) from a wheel's last contact.
    static float SlideSpeed(const engine::WheelHit& hit, engine::Vector3 groundVelocity);

  private:
    static constexpr int kWheels = engine::SkidMarks::kStrips;
    engine::Ref<engine::WheelCollider> wheels_[kWheels];
    float owed_[kWheels] = {};  // puffs earned but not yet made
    int count_ = 0;
};
