// Health pickups: taken by the first collider of any kind that enters them. Each adds its
// amount to PlayerManager's health (whichever manager the level uses) and removes itself.
#pragma once

#include <cstdint>

#include "engine/reflect.h"
#include "engine/scene.h"
#include "level/PlayerManager.h"

template <int32_t kHealthGain>
class HealthPickup : public engine::Component {
  public:
    void OnTriggerEnter(engine::Collider&) override {
        PlayerManager::health += kHealthGain;
        engine::Destroy(object());
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>&) {}
};

class pickup final : public HealthPickup<20> {};
class pickup_Health final : public HealthPickup<90> {};
class pickup_Health_INF final : public HealthPickup<100> {};
// Only goes away: no health.
class pickup_Health_Text final : public HealthPickup<0> {};
