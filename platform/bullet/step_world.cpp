// The dynamics world whose steps visit only the objects that can move (step_world.h).
#include "platform/bullet/step_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace engine::bullet {
namespace {

// An object on the moving list carries this in its third user index (Bullet leaves it to
// the user; ours are free of it).
constexpr int kMoving = 1;

// A static collision object added asleep. Not a body: a kinematic body is static to Bullet
// (mass 0) and asleep when it is added, and is woken for good once it is in.
bool Resting(const btCollisionObject& o) {
    return !btRigidBody::upcast(&o) && o.isStaticObject() &&
           o.getActivationState() == ISLAND_SLEEPING;
}

}  // namespace

// Bullet's island numbering and store, over the moving objects only. A resting static
// object has island tag -1 and no companion from the start (Bullet's defaults), is never
// numbered, and nothing in a discrete step writes its hit fraction, so leaving it out
// changes nothing.
class StepWorld::Islands final : public btSimulationIslandManager {
  public:
    explicit Islands(StepWorld& world) : world_(world) {}

    void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
        const btAlignedObjectArray<btCollisionObject*>& moving = world_.moving();
        int index = 0;
        for (int i = 0; i < moving.size(); ++i) {
            btCollisionObject* o = moving[i];
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(btScalar(1.));
        }
        initUnionFind(index);
        findUnions(dispatcher, colWorld);
    }

    void storeIslandActivationState(btCollisionWorld*) override {
        const btAlignedObjectArray<btCollisionObject*>& moving = world_.moving();
        int index = 0;
        for (int i = 0; i < moving.size(); ++i) {
            btCollisionObject* o = moving[i];
            if (!o->isStaticOrKinematicObject()) {
                o->setIslandTag(getUnionFind().find(index));
                getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }

  private:
    StepWorld& world_;
};

StepWorld::StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                     btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // The base made Bullet's own manager (and frees whichever is set, through its virtual
    // destructor).
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
}

void StepWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    if (Resting(*object)) return;
    // Appended to Bullet's array, so last in its order too.
    moving_.push_back(object);
    object->setUserIndex3(kMoving);
}

void StepWorld::removeCollisionObject(btCollisionObject* object) {
    // A body goes through removeRigidBody, which forgets it.
    if (!btRigidBody::upcast(object)) Forget(object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
}

void StepWorld::removeRigidBody(btRigidBody* body) {
    // Not in the world (a body rebuilt before its first step): nothing to look for.
    if (body->getWorldArrayIndex() < 0 && !body->getBroadphaseHandle()) return;
    Forget(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void StepWorld::Forget(btCollisionObject* object) {
    if (object->getWorldArrayIndex() < 0) return;
    // Bullet moves its last object into the hole this one leaves.
    if (object->getWorldArrayIndex() != m_collisionObjects.size() - 1) unordered_ = true;
    if (object->getUserIndex3() != kMoving) return;
    object->setUserIndex3(-1);
    moving_.remove(object);  // swaps the list's last into its place
    unordered_ = true;
}

const btAlignedObjectArray<btCollisionObject*>& StepWorld::moving() {
    if (unordered_) {
        // A handful of objects, nearly in order: an insertion sort.
        for (int i = 1; i < moving_.size(); ++i) {
            btCollisionObject* o = moving_[i];
            int j = i;
            for (; j > 0 && moving_[j - 1]->getWorldArrayIndex() > o->getWorldArrayIndex(); --j)
                moving_[j] = moving_[j - 1];
            moving_[j] = o;
        }
        unordered_ = false;
    }
    return moving_;
}

// Bullet's own: every awake kinematic body keeps its pose for the velocity of its next move.
void StepWorld::saveKinematicState(btScalar timeStep) {
    const btAlignedObjectArray<btCollisionObject*>& moving = this->moving();
    for (int i = 0; i < moving.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(moving[i]);
        if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

// Bullet's own: the bounds of every awake object, in array order (the broadphase's tree is
// built in the order of these updates).
void StepWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
    BT_PROFILE("updateAabbs");
    const btAlignedObjectArray<btCollisionObject*>& moving = this->moving();
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->isActive()) updateSingleAabb(moving[i]);
}

}  // namespace engine::bullet
