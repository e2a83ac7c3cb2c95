// What a quality level costs: one 1280 x 720 frame of a small level (a ground, 400 boxes
// out to 300 m, a light) on Mesa's software rasteriser, at the settings of a low, a medium
// and a high level. Run under SDL's off-screen driver: SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gl/renderer.h"
#include "platform/sdl/window.h"

namespace {

struct Level {
    const char* name;
    gl::QualityDesc quality;
};

// The benchmark argument indexes this table, so a new row also needs a wider DenseRange below.
const Level kLevels[] = {
    {"low", {0.5f, 0, 0, 1, 40, 100, false}},
    {"medium", {0.75f, 0, 1024, 1, 50, 300, true}},
    {"high", {1, 4, 2048, 4, 60, 1000, true}},
};

void BM_Frame(benchmark::State& state) {
    // The final 0 keeps a driver already set in the environment; this has to come before the
    // window opens.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Static, so the runs of the three levels share one window and renderer. The renderer is
    // declared second and is therefore destroyed first, before the window.
    static sdl::Window window;
    static std::unique_ptr<gl::Renderer> renderer;
    if (!renderer) {
        std::string error;
        sdl::WindowConfig config;
        config.vsync = false;
        if (!window.Open(config, error)) return state.SkipWithError(error.c_str());
        renderer = std::make_unique<gl::Renderer>();
        if (!renderer->Init("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error))
            return state.SkipWithError(error.c_str());
    }
    std::vector<gl::DrawItem> items;
    gl::DrawItem ground;
    ground.mesh = renderer->Mesh(engine::PrimitiveMeshData(engine::PrimitiveMesh::Plane));
    ground.model = engine::Matrix4::TRS({0, 0, 150}, {}, {400, 1, 400});
    items.push_back(ground);
    // Twenty rows of twenty: x runs from -30 to 27 m and z from 5 to 290 m, with odd indices as
    // boxes and even ones as cylinders, scaled 1, 2 and 3 times in height in turn.
    for (int i = 0; i < 400; ++i) {
        gl::DrawItem box;
        box.mesh = renderer->Mesh(engine::PrimitiveMeshData(
            i % 2 ? engine::PrimitiveMesh::Box : engine::PrimitiveMesh::Cylinder));
        box.model = engine::Matrix4::TRS(
            {static_cast<float>(i % 20 - 10) * 3, 0.5f, static_cast<float>(i / 20) * 15 + 5},
            engine::Quaternion::Euler(0, static_cast<float>(i * 17), 0),
            {1, static_cast<float>(1 + i % 3), 1});
        box.material.color = {0.2f + 0.03f * static_cast<float>(i % 20), 0.5f, 0.7f, 1};
        items.push_back(box);
    }
    gl::CameraDesc camera;
    camera.position = {0, 3, -5};
    camera.rotation = engine::Quaternion::Euler(10, 0, 0);
    gl::EnvironmentDesc environment;
    environment.fog = true;
    // Copies the picture unchanged, so the frame includes a post-process pass of the simplest
    // kind.
    camera.postProcess = [&](const gl::Texture& source, gl::RenderTarget* destination) {
        renderer->Blit(source, destination);
    };
    const gl::QualityDesc& quality = kLevels[state.range(0)].quality;
    for (auto _ : state) {
        renderer->BeginFrame(1280, 720, quality);
        renderer->RenderCamera(camera, items, {}, environment);
        renderer->ComposeScreen();
        // Waits until the drawing is complete; without it the loop could time little more than the
        // issuing of commands.
        glFinish();
    }
    state.SetLabel(kLevels[state.range(0)].name);
    state.counters["draw_calls"] = renderer->stats().drawCalls;
}
BENCHMARK(BM_Frame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
