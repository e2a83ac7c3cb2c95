// The game window and its OpenGL context (3.3 core on desktop, GLES 3.0 on phones).
#pragma once

#include <string>

struct SDL_Window;

namespace sdl {

struct WindowConfig {
    std::string title = "Throttle";
    int width = 1280, height = 720;  // window size in screen points (landscape phone shape)
    bool fullscreen = false;         // desktop-sized borderless full screen
    bool vsync = true;
    // An OpenGL ES 3.0 context instead of desktop GL 3.3 core: always on a phone; on a
    // desktop when THROTTLE_GL=es is set (Mesa gives ES through EGL), to test the phone path.
    bool gles = DefaultToGles();

    static bool DefaultToGles();
};

class Window {
  public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Starts SDL's video and game-controller parts, opens the window and makes its GL
    // context current; false with `error` set.
    bool Open(const WindowConfig& config, std::string& error);
    void Present();
    void SetFullscreen(bool on);
    // Vsync on or off; false when the driver cannot change it.
    bool SetVsync(bool on);

    // The drawable in pixels (more than the window's points on a high-DPI screen).
    int drawableWidth() const;
    int drawableHeight() const;
    // The window in points (where mouse events are reported).
    int width() const;
    int height() const;
    // Dots per inch of the display the window is on, in drawable pixels; 0 when the system
    // does not say (SDL's off-screen driver).
    float dpi() const;
    // Whether a touch screen is there (always on a phone; a desktop with a touch panel).
    bool touchScreen() const;
    bool gles() const { return gles_; }
    SDL_Window* handle() const { return window_; }
    void* context() const { return context_; }

  private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = false;
};

}  // namespace sdl
