// A level's opening line: what to do and how to drive, over the road for its first seconds.
// It goes on a panel (an Image) with a Text below it. The line is `goal`, then the controls
// of the device the game runs on: `touchControls` on a touch screen, `keyControls` where
// there are keys. It holds for `holdSeconds` of real time, or until the player's first input
// (a key, a button, a touch, a click), then fades out over `fadeSeconds` and switches its
// object off.
#pragma once

#include <string>

#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"

class LevelHint final : public engine::Component {
  public:
    std::string goal;           // "Reach the finish before the time runs out"
    std::string touchControls;  // "steer on the left, gas and brake on the right"
    std::string keyControls;    // "arrows or WASD to drive"
    float holdSeconds = 4;
    float fadeSeconds = 0.6f;

    void Start() override;
    void Tick() override;
    static void Reflect(engine::TypeBuilder<LevelHint>& t);

    // The whole line, as shown on this device.
    std::string Line() const;

  private:
    void SetOpacity(float k);

    engine::Ref<engine::Image> back_;
    engine::Ref<engine::Text> text_;
    engine::Color backColor_, textColor_;
    float shown_ = 0;    // seconds of real time on screen
    float fading_ = -1;  // seconds into the fade, -1 before it
};
