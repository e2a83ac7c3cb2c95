// The ray-cast suspension wheels: each step, before Bullet's, every wheel casts its
// suspension ray, pushes its body up by spring and damper, and its tyre turns motor torque,
// brake torque and the friction curves into impulses on the body at the contact.
#pragma once

#include <vector>

#include "platform/bullet/physics_world.h"

namespace engine::bullet {

class Wheels {
  public:
    explicit Wheels(PhysicsWorld& world) : world_(world) {}
    void Step(float dt);

  private:
    // One grounded wheel during a step's tyre solve.
    struct Contact {
        detail::PhysicsWheel* wheel;
        btRigidBody* ground;  // a dynamic body under the wheel, or nullptr
        btVector3 point, normal, forward, side;
        float load;                 // suspension force, N
        float inertia;              // spin inertia, kg·m²
        float spinBefore;           // rad/s, before this step's motor torque
        float maxForward, maxSide;  // impulse limits this step, N·s
        float forwardImpulse = 0, sideImpulse = 0, brakeImpulse = 0;
    };

    void StepBody(detail::PhysicsBody& body, float dt);
    // Suspension ray and load; false when the wheel is in the air.
    bool Suspend(detail::PhysicsBody& body, detail::PhysicsWheel& wheel, float dt, Contact& out);
    void SolveTyre(btRigidBody& chassis, Contact& c, float dt);
    // The wheel's reported slips, from the contact's state after the solve.
    void ReportSlip(btRigidBody& chassis, const Contact& c);

    PhysicsWorld& world_;
    std::vector<Contact> contacts_;
};

}  // namespace engine::bullet
