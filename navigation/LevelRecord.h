// What the result screens and menus know of the last level driven: which level it was, the
// menu it is chosen from, its title and how long the drive took. `LevelRecord` on the
// player's vehicle writes it; `ResultButtons` (try again, back to the menu) and
// `ResultLabel` (the finish time) read it.
//
// It also records the run: at every fixed step what the vehicle's body and wheels took from
// its controls (engine::Physics::Record) and the pose it had, and the time at each
// checkpoint. A finish faster than the stored ghost of the level (or with none usable) is
// stored as the level's new ghost. While the `"ghosts"` setting is not 0, a stored ghost
// races the player as "Ghost Car": a translucent copy of the vehicle driven by the recorded
// inputs in a physics world of its own that holds the level's static colliders
// (engine::ReplayWorld), so it never touches the player's car or world. Each checkpoint then
// shows the time against the ghost's for three seconds ("Ghost Split": "-1.2 s" in green when
// ahead, "+0.4 s" in red when behind).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "level/GhostRun.h"

class PickupRule;

class LevelRecord : public engine::Component, private engine::StepRecorder {
  public:
    // Class-wide, for the run of the program; scene loads leave them alone. `level` is ""
    // until a level has started.
    static std::string level;  // scene name of the last level started
    static std::string menu;   // the level menu it is chosen from
    static std::string title;  // what a player calls it ("Level 3: Quarry")
    static float seconds;      // game time from its start to the goal or its end
    static std::string next;   // the level after it in its menu ("" when none is known)
    static bool won;           // it was won: its goal, its pickups, or a win screen after it
    static bool landing;       // won, and no menu has opened since (MenuLanding)

    // How long a checkpoint's time against the ghost shows (game time).
    static constexpr float kSplitSeconds = 3;

    std::string levelMenu = "levelMenuB";  // scene the level is chosen from
    std::string levelTitle;                // "" shows the scene name
    std::string nextLevel;                 // the level after this one in its menu

    LevelRecord();
    ~LevelRecord() override;
    void Start() override;
    void FixedTick() override;
    void Tick() override;
    void OnDestroy() override;
    // A checkpoint's time is noted (and set against the ghost's). The goal (or the pickup
    // rule's target, seen in Tick) stops the clock and marks the level won; the goal stores
    // the run if it is the best. The scene changes two seconds later.
    void OnTriggerEnter(engine::Collider& other) override;
    static void Reflect(engine::TypeBuilder<LevelRecord>& t);

    // The stored ghost of this level when the level started (none, or refused).
    const std::optional<GhostRun>& ghost() const { return ghost_; }

    // The shown ghost, or null.
    engine::SceneObject* ghostCar() const { return ghostCar_; }
    // Fixed steps since the level started.
    size_t steps() const { return steps_; }
    // The label with the time against the ghost at the last checkpoint, or null.
    engine::Text* splitLabel() const { return split_; }

  private:
    void BeforeStep(const engine::BodyStepInput& input) override;
    void ShowGhost();
    void StepGhost();
    void ShowSplit(float behind);

    bool stopped_ = false;
    std::string content_;  // GhostContentVersion of the level, worked out at its start
    const PickupRule* pickups_ = nullptr;  // the vehicle's pickup rule, if it has one
    std::optional<GhostRun> ghost_;
    engine::SceneObject* ghostCar_ = nullptr;
    size_t steps_ = 0;                            // fixed steps since the level started
    GhostRun run_;                                // this run so far
    std::vector<engine::WheelCollider*> wheels_;  // the vehicle's, in hierarchy order
    // The ghost's own world, body and wheels (the body is null for a pose-only ghost).
    std::unique_ptr<engine::ReplayWorld> replay_;
    engine::Rigidbody* ghostBody_ = nullptr;
    std::vector<engine::WheelCollider*> ghostWheels_;
    engine::Text* split_ = nullptr;
    float splitLeft_ = 0;
    const engine::SceneObject* lastCheckpoint_ = nullptr;
};

// Buttons of a result screen or a menu: bind `Next`, `Retry` and `Back` to their clicks.
// With `backKey` the back key (Escape, "Cancel", the pad's B) does what Back does, as on a
// result screen, which has no other way to the menu. `levelWon` marks a screen that only a
// won level leads to ("Win"): the level's menu then picks the level after it.
class ResultButtons : public engine::Component {
  public:
    std::string fallbackLevel = "1";         // retried when no level has been driven yet
    std::string fallbackMenu = "levelMenu";  // likewise for Back
    bool backKey = false;
    bool levelWon = false;

    void Start() override;
    void Tick() override;

    // Loads the level after the last one behind the loading screen (the last one again when
    // none follows it).
    void Next();
    // Loads the last level again behind the loading screen.
    void Retry();
    // Loads the last level's menu behind the loading screen.
    void Back();
    static void Reflect(engine::TypeBuilder<ResultButtons>& t);
};

// Writes the last drive on a label when its scene starts: `text` with "{title}" replaced by
// the level's title and "{time}" by its time ("1:05.32"). With no level driven yet the
// label's object is switched off.
class ResultLabel : public engine::Component {
  public:
    engine::Ref<engine::Text> label;
    std::string text = "{title}: {time}";

    void Start() override;
    static void Reflect(engine::TypeBuilder<ResultLabel>& t);
};

// Minutes, seconds and hundredths: 65.321 s is "1:05.32".
std::string FormatDriveTime(float seconds);
