// Player health: three manager classes, each with its own class-wide counter that lives
// for the whole run of the program (scene loads keep it). Once a second of game time a
// manager either takes 2 points and restarts the level at 0 or less, or sets 100 again.
#pragma once

#include <cstdint>

#include "engine/dump.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/ui.h"

enum class HealthRule {
    Drain,   // -2 a tick; at 0 or less the current scene is loaded again and health is 100
    Refill,  // back to 100 every tick
};

template <class Self, HealthRule kRule>
class HealthManager : public engine::Component {
  public:
    static constexpr int32_t kFullHealth = 100;
    static constexpr int32_t kLossPerTick = 2;

    // Shared by every instance of the class and kept across scene loads; pickups add to
    // PlayerManager's without a cap.
    static inline int32_t health = kFullHealth;

    engine::Ref<engine::SceneObject> player;  // the player's object; the rules do not read it
    engine::Ref<engine::Slider> healthBar;

    // The first tick comes 1 s of game time after the start, then one every 1 s.
    void Start() override { InvokeRepeating("ReduceHealth", 1.0f, 1.0f); }

    void DumpState(engine::DumpWriter& out) const override { out.Set("health", health); }

    static void Reflect(engine::TypeBuilder<Self>& t) {
        t.Field("player", &HealthManager::player, "The player's object");
        t.Field("healthBar", &HealthManager::healthBar, "Shows health").Required();
        t.Method("ReduceHealth", &HealthManager::ReduceHealth);
    }

  private:
    void ReduceHealth() {
        if constexpr (kRule == HealthRule::Drain) {
            health -= kLossPerTick;
            healthBar->SetValue(static_cast<float>(health));
            if (health <= 0) {
                engine::SceneManager::LoadScene(engine::SceneManager::activeScene().buildIndex());
                health = kFullHealth;
            }
        } else {
            health = kFullHealth;
            healthBar->SetValue(static_cast<float>(kFullHealth));
        }
    }
};

class PlayerManager final : public HealthManager<PlayerManager, HealthRule::Drain> {};
class PlayerManager_C3 final : public HealthManager<PlayerManager_C3, HealthRule::Drain> {};
class PlayerManager666Mo final : public HealthManager<PlayerManager666Mo, HealthRule::Refill> {};
