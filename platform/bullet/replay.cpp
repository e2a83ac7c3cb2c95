// A vehicle's steps recorded from the game's physics world, and replayed in a world of its
// own (engine/physics.h, "replay worlds").
#include <cstring>

#include "engine/physics.h"
#include "platform/bullet/bullet_math.h"
#include "platform/bullet/physics_world.h"

namespace engine {
namespace {

using bullet::FromBt;
using bullet::PhysicsWorld;
using bullet::ToBt;

bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(a.m_floats, b.m_floats, sizeof(btScalar) * 3) == 0;
}

bool SameBits(const btTransform& a, const btTransform& b) {
    const btMatrix3x3 &p = a.getBasis(), &q = b.getBasis();
    return SameBits(a.getOrigin(), b.getOrigin()) && SameBits(p[0], q[0]) && SameBits(p[1], q[1]) &&
           SameBits(p[2], q[2]);
}

// The one body being recorded, and where its last step left it: what differs at the next
// step's start was written by game code in between.
struct Recording {
    Rigidbody* body = nullptr;
    StepRecorder* recorder = nullptr;
    PhysicsWorld* world = nullptr;  // the hook's world
    bool stepped = false;
    btTransform pose = btTransform::getIdentity();
    btVector3 velocity{0, 0, 0}, angularVelocity{0, 0, 0};
};
Recording gRecording;

void RecordStep(void*, detail::PhysicsBody& b, bool before) {
    Recording& r = gRecording;
    if (b.owner != r.body || !r.recorder) return;
    const btRigidBody& body = *b.body;
    if (!before) {
        r.pose = body.getCenterOfMassTransform();
        r.velocity = body.getLinearVelocity();
        r.angularVelocity = body.getAngularVelocity();
        r.stepped = true;
        return;
    }
    BodyStepInput in;
    in.force = FromBt(body.getTotalForce());
    in.torque = FromBt(body.getTotalTorque());
    in.poseWritten = !r.stepped || !SameBits(r.pose, body.getCenterOfMassTransform());
    if (in.poseWritten) {
        const Transform& t = b.owner->transform();
        in.position = t.localPosition();
        in.rotation = t.localRotation();
    }
    in.velocityWritten = !r.stepped || !SameBits(r.velocity, body.getLinearVelocity()) ||
                         !SameBits(r.angularVelocity, body.getAngularVelocity());
    if (in.velocityWritten) {
        in.velocity = FromBt(body.getLinearVelocity());
        in.angularVelocity = FromBt(body.getAngularVelocity());
    }
    r.recorder->BeforeStep(in);
}

}  // namespace

void Physics::StopRecording(const StepRecorder* recorder) {
    if (recorder && gRecording.recorder == recorder) Record(nullptr, nullptr);
}

void Physics::Record(Rigidbody* body, StepRecorder* recorder) {
    Recording& r = gRecording;
    if (r.world && r.world == PhysicsWorld::current()) r.world->SetStepHook(nullptr, nullptr);
    r = Recording{};
    PhysicsWorld* world = PhysicsWorld::current();
    if (!body || !recorder || !world) return;
    r.body = body;
    r.recorder = recorder;
    r.world = world;
    world->SetStepHook(RecordStep, nullptr);
}

namespace detail {

struct ReplayWorldState {
    std::unique_ptr<PhysicsWorld> world;
    Rigidbody* body = nullptr;  // handed `input` at the coming step
    const BodyStepInput* input = nullptr;
};

}  // namespace detail

namespace {

// Hands the step's input to the replayed body once the world is in sync with the scene, as
// game code's writes were in the recorded world.
void ReplayStep(void* user, detail::PhysicsBody& b, bool before) {
    auto& s = *static_cast<detail::ReplayWorldState*>(user);
    if (!before || b.owner != s.body || !s.input) return;
    btRigidBody& body = *b.body;
    const BodyStepInput& in = *s.input;
    if (in.velocityWritten) {
        body.setLinearVelocity(ToBt(in.velocity));
        body.setAngularVelocity(ToBt(in.angularVelocity));
    }
    body.clearForces();
    body.applyCentralForce(ToBt(in.force));
    body.applyTorque(ToBt(in.torque));
}

}  // namespace

ReplayWorld::ReplayWorld(SceneObject& root) : state_(std::make_unique<detail::ReplayWorldState>()) {
    const PhysicsWorld* game = PhysicsWorld::current();
    if (!game) return;
    state_->world = std::make_unique<PhysicsWorld>(root);
    state_->world->MirrorStatics(*game);
    state_->world->SetStepHook(ReplayStep, state_.get());
}

ReplayWorld::~ReplayWorld() = default;

void ReplayWorld::Step(Rigidbody& body, const BodyStepInput& input, float dt) {
    if (!state_->world) return;
    // A pose game code wrote reaches the body as the recorded one did: through its transform,
    // picked up when the world syncs.
    if (input.poseWritten) body.transform().RestoreLocalPose(input.position, input.rotation);
    state_->body = &body;
    state_->input = &input;
    state_->world->FixedStep(dt);
    state_->input = nullptr;
}

}  // namespace engine
