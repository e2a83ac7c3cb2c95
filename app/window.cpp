// The windowed game's frame driver.
#include "app/window.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "engine/log.h"
#include "engine/rendering.h"
#include "platform/core/engine.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/renderer.h"
#include "platform/headless/input_script.h"
#include "platform/media/media.h"
#include "platform/openal/audio_device.h"
#include "platform/openal/openal_backend.h"
#include "platform/sdl/dev_overlay.h"
#include "platform/sdl/devices.h"
#include "platform/sdl/url_opener.h"
#include "platform/sdl/window.h"

namespace throttle {
namespace fs = std::filesystem;

namespace {

// The game's font: the copy in content/, else the system's DejaVu Sans.
fs::path FontFile(const fs::path& contentDir) {
    fs::path bundled = contentDir / "fonts" / "DejaVuSans.ttf";
    if (fs::exists(bundled)) return bundled;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

class WindowedGame : public FrameDriver {
  public:
    WindowedGame(const RunOptions& run, const WindowOptions& options)
        : run_(run), options_(options), glBackend_(renderer_, run.contentDir), alBackend_(audio_) {}

    bool Open(std::string& error) {
        sdl::WindowConfig config;
        config.width = run_.width, config.height = run_.height;
        config.fullscreen = options_.fullscreen;
        config.vsync = options_.vsync;
        if (!window_.Open(config, error)) return false;
        // Vsync asked for but refused by the driver: the loop keeps to 60 frames a second
        // itself. Without vsync (--no-vsync) frames follow each other at once, so what a
        // frame really costs shows.
        paced_ = options_.vsync && !window_.SetVsync(true);
        if (!renderer_.Init(FontFile(run_.contentDir), error)) return false;
        if (!overlay_.Init(window_, error)) return false;
        audio_.Open();
        if (!options_.record.empty()) {
            recorder_ =
                std::make_unique<engine::InputRecorder>(options_.record, options_.replaceRecord);
            if (!recorder_->ok()) {
                error = "cannot write the recording to " + options_.record.string() + ": " +
                        recorder_->error();
                if (recorder_->error() == "the file exists already")
                    error += " (--record-replace replaces it)";
                return false;
            }
        }
        return true;
    }

    bool Attach(engine::Engine& eng) override {
        // The rendering and audio models draw and sound through GL and OpenAL; the GL
        // backend also draws the widgets and the GUI over the 3D image.
        engine::MediaSystem::Install(eng, &glBackend_, &alBackend_);
        eng.AddSubsystem(&glBackend_);
        overlay_.Attach(eng);  // after the renderer: drawn over everything, and captured
        eng.SetUrlHandler([this](const std::string& url) { urls_.Open(url); });
        devices_ = std::make_unique<sdl::Devices>(eng.input());
        devices_->SetRecorder(recorder_.get());
        devices_->SetObserver([this](const SDL_Event& e) { return overlay_.HandleEvent(e); });
        devices_->SetAppHandler([&eng](sdl::Devices::AppEvent e) { OnAppEvent(eng, e); });
        UpdateScreen(eng);
        // Frames that take real time pick the level (from the lowest up) until the player
        // chooses one; a scripted look (a fixed --dt) keeps the level it starts with.
        if (!options_.fixedStep) engine::MediaSystem::Get().StartQualityGovernor();
        engine::Log::Info("drawing with {}", gl::Renderer::DriverVersion());
        last_ = SDL_GetPerformanceCounter();
        return true;
    }

    bool RunFrame(engine::Engine& eng, int64_t frame) override {
        if (!devices_->Pump(frame)) return false;
        if (!eng.inFront()) {
            // A phone allows no drawing in the background: wait for the app to come back,
            // then start the frame clock afresh so the time away is not one long frame.
            SDL_WaitEventTimeout(nullptr, 100);
            last_ = SDL_GetPerformanceCounter();
            return true;
        }
        // The game's screen follows the drawable: a resized window, a phone turned, full
        // screen taking effect after the window opened.
        if (devices_->resized() || window_.drawableWidth() != eng.config().screenWidth ||
            window_.drawableHeight() != eng.config().screenHeight) {
            devices_->ClearResized();
            UpdateScreen(eng);
        }
        const uint64_t now = SDL_GetPerformanceCounter();
        const float real =
            static_cast<float>(now - last_) / static_cast<float>(SDL_GetPerformanceFrequency());
        last_ = now;
        for (const auto& [at, file] : options_.screenshots)
            if (at == frame) engine::ScreenCapture::CaptureScreenshot(file.string());
        overlay_.SetFrameTime(real);
        eng.Frame(options_.fixedStep || frame == 1 ? static_cast<float>(run_.dt) : real);
        const engine::GuiContext& gui = eng.ui().gui();
        devices_->SetTextInput(gui.wantsKeyboard(), gui.keyboardRect());
        audio_.Update();
        // The engine's own quality level follows what a frame takes to make: while it
        // measures a level, to the end of the frame's drawing (the display's refresh would
        // hide any headroom); otherwise with the wait for the display, never the pacing sleep.
        engine::MediaSystem& media = engine::MediaSystem::Get();
        const bool measuring = !options_.fixedStep && media.QualityMeasuring();
        if (measuring) gl::Renderer::Finish();
        const double drawn = SecondsSince(now);
        window_.Present();
        if (!options_.fixedStep)
            media.ReportFrameTime(static_cast<float>(measuring ? drawn : SecondsSince(now)));
        Pace(now);
        return true;
    }

    // Closes the recording: false with `error` when any of it was lost.
    bool FinishRecording(std::string& error) {
        if (!recorder_ || recorder_->Finish()) return true;
        error =
            "the recording " + options_.record.string() + " is incomplete: " + recorder_->error();
        return false;
    }

  private:
    static void OnAppEvent(engine::Engine& eng, sdl::Devices::AppEvent e) {
        switch (e) {
            case sdl::Devices::AppEvent::EnteringBackground:
                eng.EnterBackground();
                break;
            case sdl::Devices::AppEvent::EnteredForeground:
                eng.EnterForeground();
                break;
            case sdl::Devices::AppEvent::LowMemory:
                eng.LowMemory();
                break;
        }
    }

    void UpdateScreen(engine::Engine& eng) {
        eng.SetScreenSize(window_.drawableWidth(), window_.drawableHeight());
        // On-screen controls are sized in millimetres: the display's density, unless --dpi
        // set one.
        if (run_.dpi <= 0) eng.SetScreenDpi(window_.dpi());
        if (!run_.touch) eng.SetTouchScreen(window_.touchScreen());
        devices_->SetScreen(window_.width(), window_.height(), window_.drawableWidth(),
                            window_.drawableHeight());
    }

    static double SecondsSince(uint64_t counter) {
        return static_cast<double>(SDL_GetPerformanceCounter() - counter) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    // Keeps to 60 frames a second when vsync was asked for and the driver refused it.
    void Pace(uint64_t frameStart) {
        if (!paced_) return;
        const double budget = 1.0 / 60.0;
        const double spent = SecondsSince(frameStart);
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000));
    }

    const RunOptions& run_;
    const WindowOptions& options_;
    sdl::Window window_;
    gl::Renderer renderer_;
    sdl::DevOverlay overlay_;
    al::AudioDevice audio_;
    sdl::UrlOpener urls_;
    gl::GlBackend glBackend_;
    al::OpenAlBackend alBackend_;
    std::unique_ptr<engine::InputRecorder> recorder_;
    std::unique_ptr<sdl::Devices> devices_;
    uint64_t last_ = 0;
    bool paced_ = false;
};

}  // namespace

bool HasWindow() {
    return true;
}

int RunWindowed(const RunOptions& run, const WindowOptions& options) {
#if !defined(__ANDROID__)
    // With no display SDL falls back to drawing off screen: a game nobody sees, which would
    // run until killed. A scripted look (--frames) may run so (its screenshots are real), and
    // so may anyone who asks for a driver.
    auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    };
    if (run.frames == 0 && unset("DISPLAY") && unset("WAYLAND_DISPLAY") &&
        unset("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "throttle: there is no display (DISPLAY and WAYLAND_DISPLAY are unset): "
                     "give --frames N for a scripted look, or play with --headless\n");
        return 2;
    }
#endif
    WindowedGame game(run, options);
    std::string error;
    if (!game.Open(error)) {
        std::fprintf(stderr, "throttle: %s\n", engine::EscapeText(error).c_str());
        return 2;
    }
    int code = RunHeadless(run, &game);
    if (!game.FinishRecording(error)) {
        std::fprintf(stderr, "throttle: %s\n", engine::EscapeText(error).c_str());
        return code ? code : 2;
    }
    return code;
}

}  // namespace throttle
