// The developer overlay (F1, Dear ImGui): frame time, the scene tree with active flags and
// components, and the current quality level. It draws over the finished frame and is never
// in screenshots taken by the runner.
#pragma once

#include <array>
#include <string>

union SDL_Event;

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace sdl {

class Window;

class DevOverlay {
  public:
    DevOverlay() = default;
    ~DevOverlay();
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    // Sets up Dear ImGui on the window's GL context; false with `error` set.
    bool Init(Window& window, std::string& error);
    // F1 shows and hides it. While shown, the events ImGui wants (the pointer over its
    // window, typing into it) stop here; returns true for those.
    bool HandleEvent(const SDL_Event& event);
    // Draws onto the current frame; `frameSeconds` is the real time of the last frame.
    void Draw(engine::Engine& engine, float frameSeconds, const std::string& qualityName);
    bool visible() const { return visible_; }

  private:
    void ObjectTree(const engine::SceneObject& object);

    bool ready_ = false, visible_ = false;
    std::array<float, 120> frameTimes_{};  // milliseconds, a ring
    size_t next_ = 0, filled_ = 0;
};

}  // namespace sdl
