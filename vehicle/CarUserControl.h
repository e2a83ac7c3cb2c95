// The pickup levels' car controls: ten classes with one behaviour. Each sits on a car with a
// WheelCarController, feeds it the virtual axes every physics step ("Horizontal" steers;
// "Vertical" goes to the accelerator and the foot brake alike, so forward accelerates and
// backward brakes; steering from the on-screen buttons is marked so, for the car's touch
// lock), and counts the pickups the car drives through (PickupCounter). They
// differ in the target, the message and the scene that follows.
#pragma once

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "packages/car/PickupCounter.h"
#include "packages/car/WheelCarController.h"
#include "packages/virtual_input/VirtualInput.h"

namespace VehicleControls {

template <const PickupGoal& K>
class PickupCarControl : public PickupCounter<K> {
  public:
    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        PickupCounter<K>::ReflectCounter(t);
    }

    void Init() override { m_Car = this->template GetComponent<WheelCarController>(); }

    void Start() override {
        PickupCounter<K>::Start();
        if (!m_Car)
            engine::Log::Error("{} on \"{}\": needs a WheelCarController on the same object",
                               this->type().name(), this->object().path());
    }

    void FixedTick() override {
        if (!m_Car) return;
        float h = VirtualInput::GetAxis("Horizontal");
        float v = VirtualInput::GetAxis("Vertical");
        m_Car->touchSteering = VirtualInput::AxisByTouch("Horizontal");
        m_Car->Move(h, v, v, 0);
    }

  private:
    engine::Ref<WheelCarController> m_Car;
};

// The members: wins at `target` pickups, shows the message, loads the scene.
inline constexpr PickupGoal kCarUserControl{127, "Congrats. You Win!", "Win"};
inline constexpr PickupGoal kCarUserControl9{28, "--You Win--", "levelMenuMo"};
inline constexpr PickupGoal kCarUserControl11{32, "--You Win--", "levelMenuMo"};
inline constexpr PickupGoal kCarUserControl13{2, "--You Win--", "levelMenuMo"};
inline constexpr PickupGoal kCarUserControl14{2, "--You Win--", "levelMenuMo"};
inline constexpr PickupGoal kCarUserControl666Mo{20, "Loading... (Please Wait)", "C2MOt"};
inline constexpr PickupGoal kCarUserControlC2MOt{4, "--You Win--", "levelMenuMo"};
inline constexpr PickupGoal kCarUserControlC3{35, "Loading... (Please Wait)", "C4MO"};
inline constexpr PickupGoal kDrive{20, "Loading... (Please Wait)", "C2MOt"};
inline constexpr PickupGoal kDrive2{20, "Loading... (Please Wait)", "C2MOt"};

class CarUserControl final : public PickupCarControl<kCarUserControl> {};
class CarUserControl9 final : public PickupCarControl<kCarUserControl9> {};
class CarUserControl11 final : public PickupCarControl<kCarUserControl11> {};
class CarUserControl13 final : public PickupCarControl<kCarUserControl13> {};
class CarUserControl14 final : public PickupCarControl<kCarUserControl14> {};
class CarUserControl666Mo final : public PickupCarControl<kCarUserControl666Mo> {};
class CarUserControlC2MOt final : public PickupCarControl<kCarUserControlC2MOt> {};
class CarUserControlC3 final : public PickupCarControl<kCarUserControlC3> {};
// Not the free mover `::drive`: a pickup control that happens to share its name.
class drive final : public PickupCarControl<kDrive> {};
class drive_2 final : public PickupCarControl<kDrive2> {};

}  // namespace VehicleControls
