// The pickup-counting rule shared by the pickup levels' cars and the motorbike: pickups
// (objects tagged "Pick Up" with trigger colliders) are taken at the first touch, the count
// is shown as "Count; n", and once it reaches the level's target the message goes up and,
// `kMessageSeconds` of game time later, the next scene is loaded by name: the player reads
// the win before the scene changes (the message shows until that scene replaces this one).
#pragma once

#include <cstdint>
#include <string>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/scenes.h"
#include "engine/ui.h"

// One level's rule: how many pickups win, what the message says, where it leads.
struct PickupGoal {
    int32_t target;
    const char* message;
    const char* scene;
};

// The label text for a count.
inline std::string CountText(int32_t count) {
    return "Count; " + std::to_string(count);
}

// What every pickup rule tells the level: whether its target has been reached.
class PickupRule : public engine::Component {
  public:
    bool won() const { return won_; }

  protected:
    bool won_ = false;  // the message is up and the next scene on its way
};

template <const PickupGoal& K>
class PickupCounter : public PickupRule {
  public:
    static constexpr const PickupGoal& kGoal = K;
    // Game seconds the message is up before the next scene is asked for.
    static constexpr float kMessageSeconds = 1.5f;

    engine::Ref<engine::Text> countText;  // shows the count
    engine::Ref<engine::Text> winText;    // shows the message at the end

    int32_t pickups() const { return count; }

    void Start() override {
        if (!countText || !winText)
            engine::Log::Error("{} on \"{}\": countText and winText must both be set",
                               type().name(), object().path());
        count = 0;
        won_ = false;
        SetCountText();
        if (winText) winText->text = "";
    }

    void OnTriggerEnter(engine::Collider& other) override {
        if (!other.object().CompareTag("Pick Up")) return;
        other.object().SetActive(false);  // taken once: it gets no second contact
        ++count;
        SetCountText();
    }

    void DumpState(engine::DumpWriter& out) const override { out.Set("count", count); }

  protected:
    // The rule's scene-file fields, first in a member's field list.
    template <class T>
    static void ReflectCounter(engine::TypeBuilder<T>& t) {
        t.Field("countText", &PickupCounter::countText, "Text that shows the count").Required();
        t.Field("winText", &PickupCounter::winText, "Text that shows the end message").Required();
    }

  private:
    void SetCountText() {
        if (countText) countText->text = CountText(count);
        if (count < K.target || won_) return;
        won_ = true;
        if (winText) winText->text = K.message;
        StartRoutine(LoadNextScene());
    }
    engine::Routine LoadNextScene() {
        co_await engine::WaitForSeconds(kMessageSeconds);
        engine::SceneManager::LoadScene(K.scene);
    }

    int32_t count = 0;  // pickups taken in this level
};
