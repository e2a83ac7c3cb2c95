// Timed removal: props that take an object away a fixed time after the level starts. The
// four classes differ only in the delay.
#pragma once

#include "engine/reflect.h"
#include "engine/scene.h"

// Every frame asks for `item` to be destroyed `kDelaySeconds` seconds of game time later (whole
// seconds). The request of the first frame decides; later ones fall after the object is gone.
template <int kDelaySeconds>
class TimedRemoval : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> item;

    void Tick() override { NewMethod(); }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Field("item", &TimedRemoval::item, "Destroyed this long after the first frame")
            .Required();
    }

  private:
    void NewMethod() {
        // Once the object has gone the request has nothing left to act on.
        if (item) engine::Destroy(*item, float(kDelaySeconds));
    }
};

class DGOOT final : public TimedRemoval<40> {};
class DGOOT2 final : public TimedRemoval<109> {};
class DGOOT21 final : public TimedRemoval<129> {};
class DGOOT3 final : public TimedRemoval<3> {};
