// A label that speaks to the device in hand: on a touch screen its Text shows `touchText`
// (taps), elsewhere it keeps the text the scene gave it (keys and clicks).
#pragma once

#include <string>

#include "engine/reflect.h"
#include "engine/scene.h"

class DeviceText final : public engine::Component {
  public:
    std::string touchText;  // shown instead on a touch screen

    void Start() override;
    static void Reflect(engine::TypeBuilder<DeviceText>& t);
};
