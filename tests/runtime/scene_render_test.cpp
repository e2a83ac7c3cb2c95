// A scene drawn by the windowed game's renderer shows what the scene holds: its box where
// the camera sees it, lit faces, its 3D label's text above it, and a widget's text on top.
#include <SDL.h>

#include <memory>

#include "engine/effects.h"
#include "engine/rendering.h"
#include "engine/time.h"
#include "platform/gl/capture.h"
#include "platform/gl/gl_backend.h"
#include "platform/media/media.h"
#include "platform/sdl/dev_overlay.h"
#include "tests/engine/fixture.h"
#include "tests/runtime/gl_fixture.h"

namespace runtime_test {
namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera",
   "components": [{"type": "Camera", "clearFlags": "solid", "backgroundColor": [0, 0, 1, 1]}]},
  {"name": "Sun", "rotation": [0, 90, 0], "components": [{"type": "Light", "shadows": "none"}]},
  {"name": "Red Box", "position": [0, 0, 5],
   "components": [{"type": "MeshRenderer", "mesh": "box", "color": [1, 0, 0, 1],
                   "shader": "Unlit"}]},
  {"name": "Grey Box", "position": [-2.2, 0, 5], "rotation": [0, 45, 0],
   "components": [{"type": "MeshRenderer", "mesh": "box", "color": [0.8, 0.8, 0.8, 1]}]},
  {"name": "Label", "position": [0, 1.6, 5],
   "components": [{"type": "TextMesh", "text": "LAP 1", "color": [1, 1, 0, 1],
                   "characterSize": 0.6}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "scaleWith": "constant"}],
   "children": [
     {"name": "Title", "components": [
        {"type": "RectLayout", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "position": [10, -10], "size": [300, 40]},
        {"type": "Text", "text": "THROTTLE", "fontSize": 28, "color": [1, 1, 1, 1]}]}]}
]})";

class SceneRender : public testing_support::EngineTest {
  protected:
    static constexpr int kWidth = 320, kHeight = 180;

    // The GL backend, on a hidden window, in the place of the recording one.
    void InstallMedia() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        sdl::WindowConfig config;
        config.width = kWidth, config.height = kHeight, config.vsync = false;
        std::string error;
        ASSERT_TRUE(window_.Open(config, error)) << error;
        renderer_ = std::make_unique<gl::Renderer>();
        ASSERT_TRUE(renderer_->Init(THROTTLE_TEST_FONT, error)) << error;
        backend_ = std::make_unique<gl::GlBackend>(*renderer_, ShaderContent());
        eng().SetScreenSize(kWidth, kHeight);
        engine::MediaSystem::Install(eng(), backend_.get(), nullptr);
        eng().AddSubsystem(backend_.get());
    }
    // Where the backend finds the shaders of content/shaders.
    virtual const char* ShaderContent() const { return THROTTLE_TEST_SCENES; }
    void TearDown() override {
        EngineTest::TearDown();  // the engine goes before the backends it uses
        backend_.reset();
        renderer_.reset();
    }

    void Frame() {
        Step();
        pixels_ = gl::ReadScreen(kWidth, kHeight);
    }
    int Count(int x0, int y0, int x1, int y1, Pixel c, int tolerance = 12) const {
        return CountNear(pixels_, kWidth, x0, y0, x1, y1, c, tolerance);
    }

    sdl::Window window_;
    std::unique_ptr<gl::Renderer> renderer_;
    std::unique_ptr<gl::GlBackend> backend_;
    std::vector<uint8_t> pixels_;
};

TEST_F(SceneRender, ShowsTheSceneObjectsLabelAndWidget) {
    ASSERT_NE(LoadText(kScene), nullptr);
    Frame();
    const Pixel red{255, 0, 0}, yellow{255, 255, 0}, white{255, 255, 255}, blue{0, 0, 255};
    EXPECT_EQ(Count(155, 85, 165, 95, red, 2), 100);      // the box in the middle
    EXPECT_EQ(Count(0, 120, 40, 180, blue, 2), 40 * 60);  // the background below the left box
    // The label's letters above the box, and nowhere below the middle.
    EXPECT_GT(Count(110, 15, 210, 60, yellow, 100), 30);
    EXPECT_EQ(Count(0, 100, kWidth, kHeight, yellow, 100), 0);
    // The widget's text in its rectangle at the top left, drawn over the camera's image.
    EXPECT_GT(Count(10, 10, 310, 50, white), 40);
    EXPECT_EQ(Count(0, 60, kWidth, kHeight, white), 0);
    // The grey box is lit from its left (the light travels along +x): its left face is
    // brighter than its right one, which only the ambient light reaches.
    Pixel left = PixelAt(pixels_, kWidth, 73, 90), right = PixelAt(pixels_, kWidth, 95, 90);
    EXPECT_GT(left.r, right.r + 60);

    // Turning the label's object off takes its text away the next frame.
    engine::SceneObject* label = engine::Find("Label");
    ASSERT_NE(label, nullptr);
    label->SetActive(false);
    Frame();
    EXPECT_EQ(Count(110, 15, 210, 60, yellow, 100), 0);
}

// A model's vertex colours multiply its material's colour (white here, so the square shows
// red), and it is drawn the same after a low-memory warning has let the GPU copies go.
TEST_F(SceneRender, AModelDrawsInItsVertexColoursAndAgainAfterLowMemory) {
    ASSERT_NE(LoadText(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera",
       "components": [{"type": "Camera", "clearFlags": "solid", "backgroundColor": [0, 0, 1, 1]}]},
      {"name": "Square", "position": [0, 0, 5],
       "components": [{"type": "MeshRenderer", "model": "models/red_square.obj",
                       "color": [1, 1, 1, 1], "shader": "Unlit"}]}]})"),
              nullptr);
    const Pixel red{255, 0, 0}, white{255, 255, 255};
    Frame();
    EXPECT_EQ(Count(150, 80, 170, 100, red, 2), 400);
    EXPECT_EQ(Count(0, 0, kWidth, kHeight, white, 40), 0);
    eng().LowMemory();
    Frame();
    EXPECT_EQ(Count(150, 80, 170, 100, red, 2), 400);
}

TEST_F(SceneRender, TheScreenshotOfTheModelHoldsTheFinishedFrame) {
    ASSERT_NE(LoadText(kScene), nullptr);
    std::filesystem::path file = tempDir / "shot.png";
    engine::ScreenCapture::CaptureScreenshot(file.string());
    Frame();
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<std::string> names = EventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "screenshot"), names.end());
}

// A camera effect through a shader of the content's shaders/ folder.
class Invert : public engine::Component {
  public:
    engine::Material material{engine::Shader::Find("Invert")};
    void OnPostProcess(engine::RenderTexture& source, engine::RenderTexture& destination) override {
        material.SetFloat("_Amount", 1);
        engine::Graphics::Blit(source, destination, material);
    }
};

TEST_F(SceneRender, ACameraEffectTurnsTheCameraImageIntoTheScreen) {
    ASSERT_NE(LoadText(kScene), nullptr);
    ASSERT_NE(engine::Shader::Find("Invert"), nullptr);
    engine::Find("Main Camera")->AddComponent<Invert>();
    Frame();
    EXPECT_EQ(Count(155, 85, 165, 95, {0, 255, 255}, 2), 100);     // red turned cyan
    EXPECT_EQ(Count(0, 120, 40, 180, {255, 255, 0}, 2), 40 * 60);  // blue turned yellow
    EXPECT_GT(Count(10, 10, 310, 50, {255, 255, 255}), 40);        // widgets stay on top, untouched

    // A global keyword picks the shader's other variant: half way to the negative.
    engine::Shader::EnableKeyword("INVERT_HALF");
    Frame();
    EXPECT_EQ(Count(155, 85, 165, 95, {128, 128, 128}, 3), 100);
    engine::Shader::DisableKeyword("INVERT_HALF");
}

// A multisampled frame is resolved once: through a camera's effects (the camera's image,
// read by the first effect; the last writes the screen's resolved image, put on the screen
// as it is) or straight (the screen image, at the compose); never without samples.
TEST_F(SceneRender, AFrameIsResolvedOnceWithEffectsOrWithout) {
    ASSERT_NE(LoadText(kScene), nullptr);
    auto resolvesOfAFrame = [&] {
        Frame();  // images of this set-up made
        const int64_t before = gl::RenderTarget::resolvesMade();
        Frame();
        return gl::RenderTarget::resolvesMade() - before;
    };
    ASSERT_EQ(engine::QualitySettings::current().msaa, 2);
    EXPECT_EQ(resolvesOfAFrame(), 1);
    engine::Find("Main Camera")->AddComponent<Invert>();
    EXPECT_EQ(resolvesOfAFrame(), 1);
    EXPECT_EQ(Count(155, 85, 165, 95, {0, 255, 255}, 2), 100);  // the effect's picture
    engine::QualitySettings::SetQualityLevel(0);                // no samples, no effects
    EXPECT_EQ(resolvesOfAFrame(), 0);
}

// The game's edge blur on the game's shader: a camera carrying a white box at the edge of
// its view and one in the middle. Both boxes then vanish; at rest the picture is black at
// once, at speed the edge keeps most of the old picture while the middle does not.
class EdgeBlurRender : public SceneRender {
  protected:
    const char* ShaderContent() const override { return THROTTLE_CONTENT_DIR; }
};

// Moves its object along its forward axis every physics step, as a car moves its camera.
class Dolly final : public engine::Component {
  public:
    float speed = 0;  // m/s
    void FixedTick() override {
        transform().SetPosition(transform().position() +
                                transform().forward() * (speed * engine::Time::deltaTime()));
    }
};

TEST_F(EdgeBlurRender, AtSpeedTheEdgesKeepThePastFramesAndAtRestTheyDoNot) {
    ASSERT_NE(LoadText(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [
          {"type": "Camera", "clearFlags": "solid", "backgroundColor": [0, 0, 0, 1]},
          {"type": "MotionBlurEdge"}],
       "children": [
          {"name": "Edge Box", "position": [-3.6, 0, 4], "components": [
              {"type": "MeshRenderer", "mesh": "box", "shader": "Unlit"}]},
          {"name": "Middle Box", "position": [0, 0, 4], "scale": [0.5, 0.5, 0.5], "components": [
              {"type": "MeshRenderer", "mesh": "box", "shader": "Unlit"}]}]}]})"),
              nullptr);
    engine::QualitySettings::SetQualityLevel(2);  // full resolution
    engine::SceneObject& camera = *engine::Find("Main Camera");
    auto* dolly = &camera.AddComponent<Dolly>();
    auto show = [&](bool on) {
        for (const char* box : {"Edge Box", "Middle Box"})
            camera.transform().Find(box)->object().SetActive(on);
    };
    const Pixel white{255, 255, 255}, black{0, 0, 0};
    // The edge box covers x 8..40 at y 90; the middle box 150..170 (320 x 180 screen).
    auto vanishAndLook = [&](float speed) {
        show(true);
        dolly->speed = speed;
        Step(30, 0.02f);  // the accumulation settles on the boxes
        Frame();
        EXPECT_EQ(Count(14, 85, 34, 95, white, 4), 200) << "the edge box is there";
        EXPECT_EQ(Count(155, 85, 165, 95, white, 4), 100) << "the middle box is there";
        show(false);
        Frame();
    };
    vanishAndLook(0);
    EXPECT_EQ(Count(14, 85, 34, 95, black, 4), 200) << "at rest nothing lingers";
    EXPECT_EQ(Count(155, 85, 165, 95, black, 4), 100);

    vanishAndLook(80);  // past maxSpeed: 80 % of the old picture stays at the edge
    EXPECT_EQ(Count(14, 85, 34, 95, {204, 204, 204}, 6), 200) << "the edge box lingers";
    EXPECT_EQ(Count(155, 85, 165, 95, black, 4), 100) << "the middle is sharp";
}

TEST_F(SceneRender, ACameraDrawsIntoItsRenderTextureAndAMaterialShowsIt) {
    ASSERT_NE(LoadText(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera",
       "components": [{"type": "Camera", "clearFlags": "solid", "backgroundColor": [0, 0, 0, 1]}]},
      {"name": "Screen", "position": [0, 0, 3], "rotation": [-90, 0, 0], "scale": [2, 1, 2],
       "components": [{"type": "MeshRenderer", "mesh": "plane", "shader": "Unlit"}]},
      {"name": "Mirror Camera", "position": [0, 50, 0],
       "components": [{"type": "Camera", "clearFlags": "solid", "depth": -1,
                       "backgroundColor": [0, 1, 0, 1]}]}
    ]})"),
              nullptr);
    auto image = engine::RenderTexture::Create(64, 64, 24);
    engine::Find("Mirror Camera")->GetComponent<engine::Camera>()->targetTexture = image;
    engine::Find("Screen")->GetComponent<engine::MeshRenderer>()->material().SetMainTexture(image);
    Frame();
    // The plane in the middle shows the other camera's green picture; around it is black.
    EXPECT_EQ(Count(150, 80, 170, 100, {0, 255, 0}, 2), 400);
    EXPECT_EQ(Count(0, 0, 20, 20, {0, 0, 0}, 2), 400);
}

// F1 reaches the overlay through the game's input, as a key or a script's press does, and
// the overlay draws as part of the frame.
TEST_F(SceneRender, F1ShowsTheDeveloperOverlayOverTheFrame) {
    ASSERT_NE(LoadText(kScene), nullptr);
    sdl::DevOverlay overlay;
    std::string error;
    ASSERT_TRUE(overlay.Init(window_, error)) << error;
    overlay.Attach(eng());
    overlay.SetFrameTime(1.0f / 60);
    auto frame = [&](bool pressF1) {
        if (pressF1) eng().input().KeyDown("f1");
        Step();
        if (pressF1) eng().input().KeyUp("f1");
        pixels_ = gl::ReadScreen(kWidth, kHeight);
        return Count(0, 120, 40, 180, {0, 0, 255}, 2);  // background left uncovered
    };
    EXPECT_EQ(frame(false), 40 * 60);  // hidden: nothing drawn over the frame
    EXPECT_LT(frame(true), 40 * 60 / 2) << "its window covers the top left";
    EXPECT_TRUE(overlay.visible());
    EXPECT_LT(frame(false), 40 * 60 / 2) << "it stays until F1 again";
    EXPECT_EQ(frame(true), 40 * 60);
    EXPECT_FALSE(overlay.visible());
    eng().RemoveSubsystem(&overlay);
}

// A sunlit yard in fog: a ground, posts casting shadows, a far wall inside the fog.
constexpr const char* kYard = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": [12, 0, 0],
   "components": [{"type": "Camera"}]},
  {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "shadows": "soft"}]},
  {"name": "Environment", "components": [{"type": "RenderSettings", "fog": true,
   "fogColor": [0.9, 0.9, 0.9, 1], "fogStart": 5, "fogEnd": 60}]},
  {"name": "Ground", "scale": [80, 1, 80],
   "components": [{"type": "MeshRenderer", "mesh": "plane", "color": [0.3, 0.6, 0.3, 1]}]},
  {"name": "Post A", "position": [-2, 1, 6], "rotation": [0, 30, 0], "scale": [0.6, 2, 0.6],
   "components": [{"type": "MeshRenderer", "mesh": "box", "color": [0.8, 0.2, 0.2, 1]}]},
  {"name": "Post B", "position": [2.5, 1, 9], "scale": [0.6, 2, 0.6],
   "components": [{"type": "MeshRenderer", "mesh": "cylinder", "color": [0.2, 0.3, 0.8, 1]}]},
  {"name": "Wall", "position": [0, 3, 40], "scale": [30, 6, 1],
   "components": [{"type": "MeshRenderer", "mesh": "box", "color": [0.6, 0.4, 0.2, 1]}]}
]})";

// The lowest and the highest quality level draw different pictures (resolution, shadows,
// fog, edges) at different costs: the renderer's own counts of what it drew, since tests
// do not time (bench/quality_bench.cpp measures the time).
TEST_F(SceneRender, TheLowestAndHighestQualityDifferInPictureAndCost) {
    ASSERT_NE(LoadText(kYard), nullptr);
    const int top = engine::QualitySettings::levelCount() - 1;
    ASSERT_GE(top, 1);
    engine::QualitySettings::SetQualityLevel(0);
    Frame();
    const std::vector<uint8_t> low = pixels_;
    const gl::Renderer::Stats lowCost = renderer_->stats();
    engine::QualitySettings::SetQualityLevel(top);
    Frame();
    const gl::Renderer::Stats highCost = renderer_->stats();

    int differing = 0;
    for (size_t i = 0; i + 3 < low.size(); i += 4)
        if (std::abs(low[i] - pixels_[i]) + std::abs(low[i + 1] - pixels_[i + 1]) +
                std::abs(low[i + 2] - pixels_[i + 2]) >
            24)
            ++differing;
    EXPECT_GT(differing, kWidth * kHeight / 10) << "of " << kWidth * kHeight << " pixels";
    // Shadows only at the top; the fogged wall is paler there.
    EXPECT_EQ(lowCost.shadowTexels, 0);
    EXPECT_GT(highCost.shadowTexels, 0);
    EXPECT_GT(highCost.shadowCasters, 0);
    EXPECT_GT(highCost.drawCalls, lowCost.drawCalls);
    EXPECT_GE(highCost.sceneSamples, lowCost.sceneSamples * 8) << "full size and 4x MSAA";
    Pixel wall = PixelAt(pixels_, kWidth, kWidth / 2, 62),
          wallLow = PixelAt(low, kWidth, kWidth / 2, 62);
    EXPECT_GT(wall.b, wallLow.b + 40) << "fog pulls the wall toward the pale fog colour";
}

// A puff is round with a soft edge and a skid mark a flat band, both drawn over the
// background; an opaque box in front hides what is behind it.
TEST_F(SceneRender, EffectsDrawRoundPuffsAndFlatMarksBehindWhatIsInFront) {
    ASSERT_NE(LoadText(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera",
       "components": [{"type": "Camera", "clearFlags": "solid", "backgroundColor": [0, 0, 1, 1]}]},
      {"name": "Smoke", "components": [{"type": "ParticleSystem", "lifetime": 60,
          "startSize": 2, "endSize": 2, "color": [1, 1, 1, 1], "spread": 0, "drag": 0}]},
      {"name": "Marks", "components": [{"type": "SkidMarks", "width": 0.5, "maxGap": 10,
          "color": [1, 0, 0, 1]}]},
      {"name": "Wall", "position": [3, 1, 4], "scale": [1, 1, 0.2],
       "components": [{"type": "MeshRenderer", "color": [0, 1, 0, 1], "shader": "Unlit"}]}]})"),
              nullptr);
    auto* smoke = engine::Find("Smoke")->GetComponent<engine::ParticleSystem>();
    auto* marks = engine::Find("Marks")->GetComponent<engine::SkidMarks>();
    smoke->Emit({0, 0, 5}, {}, 1);
    smoke->Emit({4.5f, 1.5f, 6}, {}, 1);  // right behind the wall's middle
    // A mark standing up facing the camera, one metre below the middle, 4 m long.
    marks->AddPoint(0, {-2, -1, 5}, {0, 0, -1});
    marks->AddPoint(0, {2, -1, 5}, {0, 0, -1});
    Frame();
    const Pixel white{255, 255, 255}, blue{0, 0, 255}, red{255, 0, 0}, green{0, 255, 0};
    EXPECT_EQ(Count(155, 85, 165, 95, white, 12), 100) << "the puff's middle is solid";
    // Its square's corners stay background: the puff is round.
    EXPECT_EQ(Count(131, 61, 135, 65, blue, 12), 16);
    EXPECT_GT(Count(140, 70, 180, 110, white, 12), 300);
    EXPECT_EQ(Count(150, 118, 170, 124, red, 12), 120) << "the mark's band";
    EXPECT_EQ(Count(150, 135, 170, 140, red, 60), 0) << "nothing of it below its width";
    // The wall covers the puff behind it.
    EXPECT_EQ(Count(272, 46, 282, 56, green, 2), 100);
}

// The game's level "1" (lake, islands, a road of tiles with kerbs and stripes, lamps, trees,
// arches, the car, its HUD) fits a phone's budget of draw calls at every quality level:
// its props of one mesh and texture go in one draw, so the calls follow the kinds of props.
class LevelRender : public SceneRender {
  protected:
    std::filesystem::path ContentDir() const override { return THROTTLE_CONTENT_DIR; }
    const char* ShaderContent() const override { return THROTTLE_CONTENT_DIR; }
};

TEST_F(LevelRender, LevelOneDrawsInAtMostEightyCallsAtEveryQuality) {
    ASSERT_NE(eng().loader().LoadNow(eng().loader().IndexOf("1"), engine::LoadMode::Single),
              nullptr);
    for (int level = 0; level < engine::QualitySettings::levelCount(); ++level) {
        engine::QualitySettings::SetQualityLevel(level);
        const std::string name = engine::QualitySettings::names()[static_cast<size_t>(level)];
        Step(3);
        const gl::Renderer::Stats& stats = renderer_->stats();
        EXPECT_LE(stats.drawCalls, 80) << name;
        EXPECT_GT(stats.meshDraws, 5) << name << ": the level is drawn";
        EXPECT_GT(stats.meshInstances, 4 * stats.meshDraws) << name << ": props in instances";
        // Each texture and program is bound about once, not once a prop.
        EXPECT_LE(stats.calls.textureBinds, 40) << name;
        EXPECT_LE(stats.calls.uniformCalls, 60) << name;
    }
}

}  // namespace
}  // namespace runtime_test
