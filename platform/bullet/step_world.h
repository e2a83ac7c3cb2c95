// Bullet's discrete dynamics world with its per-step walks kept to what can move.
//
// Bullet walks every collision object of the world in each step (to save kinematic poses, to
// refresh bounds, to number and store the simulation islands), so a level's thousands of
// static colliders cost time every step although nothing about them changes. This world
// leaves out the collision objects (not bodies) that are static and asleep when they are
// added (CF_STATIC_OBJECT and ISLAND_SLEEPING, as static colliders are placed): nothing in
// Bullet wakes a static object, it never joins an island, and its bounds are refreshed only
// by whoever moves it (updateSingleAabb). Every other object is visited in the order of Bullet's
// object array, so a step does the same arithmetic in the same order as Bullet's own world.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace engine::bullet {

class StepWorld final : public btDiscreteDynamicsWorld {
  public:
    StepWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
              btConstraintSolver* solver, btCollisionConfiguration* config);

    void addCollisionObject(btCollisionObject* object, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void removeRigidBody(btRigidBody* body) override;

    // The objects a step visits (every object but the resting static ones), in the order
    // of Bullet's object array.
    const btAlignedObjectArray<btCollisionObject*>& moving();

  protected:
    void saveKinematicState(btScalar timeStep) override;
    void updateAabbs() override;

  private:
    class Islands;
    void Forget(btCollisionObject* object);

    btAlignedObjectArray<btCollisionObject*> moving_;
    // A removal moves Bullet's last object into the hole: the order is put right at the
    // next use.
    bool unordered_ = false;
};

}  // namespace engine::bullet
