// The presentation model of one engine: animation needs none, but sound, drawing, quality
// levels, shader globals and screen capture keep per-engine state here. The model is a
// subsystem of the engine (step 8: gather the frame, hand it to the renderer, run the
// camera effects, move the audio voices on; after it: screen captures) and is owned by it.
//
// The windowed game installs it with the OpenGL renderer and OpenAL; the runner and tests
// with the recording backends of platform/headless. Game code that reaches it first on an
// engine where nobody installed it gets one without backends (state, rays and timing
// still work; nothing is drawn or heard).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/audio.h"
#include "engine/effects.h"
#include "engine/rendering.h"
#include "platform/core/engine.h"
#include "platform/core/subsystem.h"
#include "platform/media/audio_backend.h"
#include "platform/media/quality_governor.h"
#include "platform/media/render_backend.h"

namespace engine {

class AudioModel;

class MediaSystem : public Subsystem {
  public:
    // Makes the model of `engine` with these backends (not owned; they must outlive the
    // engine; null for none). Once per engine, before the first scene loads.
    static MediaSystem& Install(Engine& engine, RenderBackend* renderer, AudioBackend* audio);
    // The model of the running engine (installed without backends if nobody did).
    static MediaSystem& Get();
    // The model if one exists on the running engine, else nullptr (for teardown paths).
    static MediaSystem* Find();

    MediaSystem(RenderBackend* renderer, AudioBackend* audio);
    ~MediaSystem() override;

    RenderBackend* renderer() const { return renderer_; }
    AudioBackend* audio() const { return audio_; }
    AudioModel& audioModel() { return *audioModel_; }

    // ----- quality levels (from content/quality.json)
    struct Quality {
        std::vector<QualityLevel> levels;
        int current = 0;
        bool chosen = false;    // set by a player (or a remembered choice): the engine keeps off
        QualityLevel fallback;  // when the file lists no level
        std::unique_ptr<QualityGovernor> governor;  // the engine's own picking, once started
    };
    Quality& quality() { return quality_; }
    // The engine picks the level from measured frames from now on (the windowed game, when
    // frames take real time), starting at the lowest and climbing while levels hold, until
    // a level is chosen. Before the first frame: nothing is drawn at a level it skips.
    void StartQualityGovernor();
    // The real time the last frame took to make (the windowed game measures it, leaving
    // out its own pacing sleep). The governor moves the engine's level with it, with a log
    // line at each change and one when its measuring settles.
    void ReportFrameTime(float seconds);
    // True while the governor is measuring: the frame should be timed to the end of its
    // drawing (a display's refresh would hide the headroom).
    bool QualityMeasuring() const;

    // ----- shader globals
    struct Globals {
        std::map<std::string, Vector4, std::less<>> vectors;  // floats are (v, 0, 0, 0)
        std::vector<std::string> keywords;
    };
    Globals& globals() { return globals_; }

    // ----- the listed components switched on (engine/listed.h), in the order they were
    template <class T>
    std::vector<T*>& Live() {
        LiveList<T>& list = std::get<LiveList<T>>(live_);
        if (list.holes > 0) Compact(list);
        return list.items;
    }
    // A listed component switching on or off (ListedComponent): constant time each; the
    // places it leaves are closed up at the next read of the list, in one pass.
    template <class T>
    void Enlist(T& c) {
        auto& slot = static_cast<ListedComponent<T>&>(c).liveSlot_;
        if (slot != kNoSlot) return;
        LiveList<T>& list = std::get<LiveList<T>>(live_);
        slot = list.items.size();
        list.items.push_back(&c);
    }
    template <class T>
    void Delist(T& c) {
        auto& slot = static_cast<ListedComponent<T>&>(c).liveSlot_;
        if (slot == kNoSlot) return;
        LiveList<T>& list = std::get<LiveList<T>>(live_);
        list.items[slot] = nullptr;
        ++list.holes;
        slot = kNoSlot;
    }

    // ----- screen captures asked for this frame
    // `claimed`: the file was made empty for this capture, and goes again if it fails.
    void RequestCapture(std::string file, int superSize, bool claimed = false);

    // ----- Subsystem
    void Render() override;
    void EndFrame() override;
    void AppFocus(bool inFront) override;
    void SceneLoaded() override;
    void LowMemory() override;

  private:
    // The frame's particles and skid marks (platform/media/effects.cpp).
    void GatherEffects(RenderFrame& frame);
    void LoadQuality(const std::filesystem::path& contentDir);
    void DrawCamera(const RenderFrame& frame, const CameraView& view);
    // An image for camera effects, reused from frame to frame while its size (and samples)
    // are asked for.
    std::shared_ptr<RenderTexture> EffectImage(int width, int height, int samples = 1);
    // The screen image of a camera viewport for this frame.
    std::shared_ptr<RenderTexture> ScreenImage(Rect pixelRect);

    RenderBackend* renderer_;
    AudioBackend* audio_;
    std::unique_ptr<AudioModel> audioModel_;
    Quality quality_;
    float measuredSeconds_ = 0;  // frame time reported since the measuring began
    Globals globals_;
    struct Capture {
        std::string file;
        int superSize;
        bool claimed;
    };
    std::vector<Capture> captures_;
    struct PooledImage {
        std::shared_ptr<RenderTexture> image;
        bool usedThisFrame;
    };
    std::vector<PooledImage> pool_;
    std::vector<PooledImage> screenImages_;
    RenderFrame frame_;                // the frame being drawn, its lists kept between frames
    std::vector<Camera*> cameras_;     // its cameras in drawing order
    std::vector<Component*> effects_;  // the camera's effects being drawn, kept between frames
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    template <class T>
    struct LiveList {
        std::vector<T*> items;  // in switching-on order; null where one left
        size_t holes = 0;
    };
    template <class T>
    static void Compact(LiveList<T>& list) {
        size_t kept = 0;
        for (T* c : list.items)
            if (c) {
                static_cast<ListedComponent<T>*>(c)->liveSlot_ = kept;
                list.items[kept++] = c;
            }
        list.items.resize(kept);
        list.holes = 0;
    }
    std::tuple<LiveList<Camera>, LiveList<MeshRenderer>, LiveList<TextMesh>, LiveList<Light>,
               LiveList<RenderSettings>, LiveList<AudioListener>, LiveList<ParticleSystem>,
               LiveList<SkidMarks>>
        live_;
};

}  // namespace engine
