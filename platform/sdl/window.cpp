// The SDL window and GL context.
#include "platform/sdl/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace sdl {

// Opens the game window with a GL context and answers questions about its size and density. Open
// has to succeed before the other calls, as they use the window and context it creates; the
// destructor frees whichever of the two were made. Sizes come in two units, window points and
// drawable pixels, which differ on high-DPI screens.
bool WindowConfig::DefaultToGles() {
#ifdef __ANDROID__
    return true;
#else
    // The match is exact: leaving it unset, or writing "ES", keeps desktop GL.
    const char* api = std::getenv("THROTTLE_GL");
    return api && std::strcmp(api, "es") == 0;
#endif
}

Window::~Window() {
    // The context goes before the window it was made for.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

bool Window::Open(const WindowConfig& config, std::string& error) {
    // The game's events are read by the frame loop; nothing may block on a closed lid.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return false;
    }
    if (config.gles) {
        // Desktop X11 would look for ES through GLX; EGL is what phones and Mesa speak.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = config.width, height = config.height;
    SDL_Rect display;
    if (config.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Opened at the display's own place and size: a window system that does not take
        // the window to full screen itself (X with no window manager) would otherwise keep
        // it at the windowed size while SDL reports the display's, and the game would lay
        // out for a drawable it does not have.
        if (SDL_GetDisplayBounds(0, &display) == 0)
            x = display.x, y = display.y, width = display.w, height = display.h;
    }
    window_ = SDL_CreateWindow(config.title.c_str(), x, y, width, height, flags);
    if (!window_) {
        error = std::string("SDL cannot open the window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string(config.gles ? "no OpenGL ES 3.0 context: "
                                        : "no OpenGL 3.3 core context: ") +
                SDL_GetError();
        return false;
    }
    gles_ = config.gles;
    SetVsync(config.vsync);
    return true;
}

void Window::Present() {
    SDL_GL_SwapWindow(window_);
}

void Window::SetFullscreen(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::SetVsync(bool on) {
    return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

int Window::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

float Window::dpi() const {
    float diagonal = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &diagonal, nullptr, nullptr) != 0)
        return 0;
    // Scaled from points to pixels: 110 dpi with 2560 pixels across 1280 points gives 220. A
    // window of zero points leaves SDL's value as it is.
    const int points = width();
    return points > 0 ? diagonal * static_cast<float>(drawableWidth()) / static_cast<float>(points)
                      : diagonal;
}

bool Window::touchScreen() const {
    // A screen under the fingers (not a track pad, which moves a pointer).
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
        if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) return true;
    return false;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}

}  // namespace sdl
