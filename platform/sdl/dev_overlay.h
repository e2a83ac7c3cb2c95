// The developer overlay (F1, Dear ImGui): frame time, the scene tree with active flags and
// components, and the current quality level. It is a subsystem of the engine: F1 reaches it
// through the game's input (a key, or a script's {"press": "f1"}), and it draws over the
// widgets and the GUI before the frame is captured, so screenshots show it.
#pragma once

#include <array>
#include <string>

#include "platform/core/subsystem.h"

union SDL_Event;

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace sdl {

class Window;

class DevOverlay : public engine::Subsystem {
  public:
    DevOverlay() = default;
    ~DevOverlay() override;
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    // Sets up Dear ImGui on the window's GL context; false with `error` set.
    bool Init(Window& window, std::string& error);
    // Joins the engine's frame (after the renderer, so it draws on top).
    void Attach(engine::Engine& engine);
    // While shown, the events ImGui wants (the pointer over its window, typing into it) stop
    // here; returns true for those.
    bool HandleEvent(const SDL_Event& event);
    // The real time of the frame about to run, for the frame-time read-out.
    void SetFrameTime(float seconds) { frameSeconds_ = seconds; }
    bool visible() const { return visible_; }

    // Step 1: F1 went down this frame: show or hide.
    void BeginFrame() override;
    // Step 8: draws onto the frame (and keeps the frame time, shown or not).
    void RenderUi(const engine::DrawList& list) override;

  private:
    void Draw();
    void ObjectTree(const engine::SceneObject& object);

    engine::Engine* engine_ = nullptr;
    bool ready_ = false, visible_ = false;
    float frameSeconds_ = 0;
    std::array<float, 120> frameTimes_{};  // milliseconds, a ring
    size_t next_ = 0, filled_ = 0;
};

}  // namespace sdl
