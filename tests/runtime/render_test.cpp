// The GL renderer draws what it is given: meshes where the camera sees them, light and
// shadow, viewports by depth, fog, draw distance, MSAA, render targets, post-processes,
// text in 2D and in the world, and screenshots.
#include <stb_image.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gl/capture.h"
#include "tests/runtime/gl_fixture.h"

namespace runtime_test {
namespace {

using engine::Color;
using engine::Matrix4;
using engine::Quaternion;
using engine::Vector3;

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1};
constexpr Pixel kRedPx{255, 0, 0}, kGreenPx{0, 255, 0}, kBluePx{0, 0, 255}, kBlackPx{0, 0, 0};

gl::DrawItem Item(const gl::GpuMesh* mesh, Vector3 at, Color color, bool unlit = true,
                  Quaternion rotation = {}, Vector3 scale = {1, 1, 1}) {
    gl::DrawItem item;
    item.mesh = mesh;
    item.model = Matrix4::TRS(at, rotation, scale);
    item.material.color = color;
    item.material.unlit = unlit;
    return item;
}

int Brightness(Pixel p) {
    return p.r + p.g + p.b;
}

using Renderer = GlTest;

TEST_F(Renderer, DrawsAMeshWhereTheCameraSeesIt) {
    Render({Camera(kBlue)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed)});
    EXPECT_EQ(CountNear(150, 80, 170, 100, kRedPx, 2), 400);
    EXPECT_EQ(CountNear(0, 0, 40, 40, kBluePx, 2), 1600);

    // Moved right, it leaves the middle and shows on the right.
    Render({Camera(kBlue)}, {Item(Mesh(engine::PrimitiveMesh::Box), {1.5f, 0, 4}, kRed)});
    EXPECT_EQ(CountNear(155, 85, 165, 95, kBluePx, 2), 100);
    EXPECT_GT(CountNear(200, 80, 260, 100, kRedPx, 2), 300);

    // Behind the camera it is not drawn at all.
    Render({Camera(kBlue)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, -4}, kRed)});
    EXPECT_EQ(CountNear(0, 0, kWidth, kHeight, kBluePx, 2), kWidth * kHeight);
}

TEST_F(Renderer, FacesTurnedToTheLightAreBrighter) {
    // A white box turned 45 degrees shows two faces; the light travels along +x, so the
    // face looking toward -x is lit and the other gets only ambient light.
    environment_.light.direction = {1, 0, 0};
    environment_.light.shadows = false;
    Render({Camera(kBlack)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, {1, 1, 1, 1}, false,
                                   Quaternion::Euler(0, 45, 0))});
    Pixel left = At(150, 90), right = At(170, 90);
    EXPECT_GT(Brightness(left), Brightness(right) + 200);
    const Color a = environment_.ambient;
    EXPECT_NEAR(right.r, a.r * 255, 3);
}

struct ShadowCase {
    const char* name;
    int shadowMapSize;
    bool darker;
};

class RendererShadows : public GlTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(RendererShadows, ACasterDarkensTheGroundOnlyWithShadowsOn) {
    quality_.shadowMapSize = GetParam().shadowMapSize;
    environment_.light.direction = {1, -1, 0};  // shadows fall toward +x
    gl::CameraDesc camera = Camera(kBlack);
    camera.position = {0, 10, 0};
    camera.rotation = Quaternion::Euler(90, 0, 0);  // looking straight down
    Render({camera}, {Item(Mesh(engine::PrimitiveMesh::Plane), {0, 0, 0}, {1, 1, 1, 1}, false, {},
                           {30, 1, 30}),
                      Item(Mesh(engine::PrimitiveMesh::Box), {0, 2, 0}, kRed, false)});
    // The box stands over the middle; its shadow lies about 2 m toward +x (to the right).
    Pixel shadowed = At(160 + 30, 90), open = At(160 - 45, 90);
    if (GetParam().darker)
        EXPECT_LT(Brightness(shadowed) + 150, Brightness(open));
    else
        EXPECT_NEAR(Brightness(shadowed), Brightness(open), 6);
}

INSTANTIATE_TEST_SUITE_P(Quality, RendererShadows,
                         ::testing::Values(ShadowCase{"On", 1024, true},
                                           ShadowCase{"Off", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Renderer, ALightPatchBrightensWhatLiesBeneathAndCastsNoShadow) {
    environment_.light.direction = {1, -1, 0};  // shadows fall toward +x
    gl::CameraDesc camera = Camera(kBlack);
    camera.position = {0, 10, 0};
    camera.rotation = Quaternion::Euler(90, 0, 0);  // looking straight down
    const gl::DrawItem ground = Item(Mesh(engine::PrimitiveMesh::Plane), {0, 0, 0},
                                     {0.3f, 0.3f, 0.3f, 1}, false, {}, {30, 1, 30});
    Render({camera}, {ground});
    const Pixel open = At(160 + 16, 90), beside = At(160 + 39, 90);

    // A patch a metre over the middle (4 m square, seen 17 px a metre) and a dark red box
    // over the patch's far side, between it and the camera.
    gl::DrawItem patch = Item(Mesh(engine::PrimitiveMesh::Plane), {0, 1, 0}, {0.5f, 0.5f, 0.5f, 1},
                              true, {}, {4, 1, 4});
    patch.material.light = true;
    const gl::DrawItem box =
        Item(Mesh(engine::PrimitiveMesh::Box), {-1, 3, -1.5f}, {0.4f, 0, 0, 1}, true);
    Render({camera}, {ground, patch, box});
    const Pixel lit = At(160 + 16, 90);
    EXPECT_NEAR(lit.r, open.r * 2.25, 4) << "the ground's colour times (1 + light)²";
    EXPECT_NEAR(lit.g, open.g * 2.25, 4);
    // Where the patch's shadow would fall (the sun comes from up and -x), the ground is as
    // it was; the box in front of the patch keeps its own colour.
    EXPECT_NEAR(Brightness(At(160 + 39, 90)), Brightness(beside), 3);
    EXPECT_GT(CountNear(0, 0, kWidth, kHeight, {102, 0, 0}, 1), 300);
    EXPECT_EQ(renderer_->stats().shadowCasters, 2);

    // Light past the fog's end adds nothing: the fogged ground keeps the fog's colour.
    environment_.fog = true;
    environment_.fogColor = {0, 0.5f, 0, 1};
    environment_.fogStart = 1, environment_.fogEnd = 8.5f;
    Render({camera}, {ground, patch});
    EXPECT_EQ(CountNear(0, 0, kWidth, kHeight, {0, 128, 0}, 1), kWidth * kHeight);
}

TEST_F(Renderer, CamerasDrawInDepthOrderIntoTheirViewports) {
    gl::CameraDesc left = Camera(kGreen), right = Camera(kBlue), over = Camera(kBlack);
    left.viewport = {0, 0, 0.5f, 1};
    right.viewport = {0.5f, 0, 0.5f, 1};
    over.clear = gl::ClearMode::DepthOnly;  // draws its box over both
    // Every camera sees the box in the middle of its own viewport.
    Render({left, right, over}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed)});
    EXPECT_EQ(CountNear(0, 0, 50, 180, kGreenPx, 2), 50 * 180);
    EXPECT_EQ(CountNear(110, 0, 135, 180, kGreenPx, 2), 25 * 180);
    EXPECT_EQ(CountNear(185, 0, 210, 180, kBluePx, 2), 25 * 180);
    EXPECT_EQ(CountNear(270, 0, 320, 180, kBluePx, 2), 50 * 180);
    EXPECT_EQ(CountNear(70, 80, 90, 100, kRedPx, 2), 400);
    EXPECT_EQ(CountNear(230, 80, 250, 100, kRedPx, 2), 400);
    EXPECT_EQ(CountNear(150, 80, 170, 100, kRedPx, 2), 400);
}

TEST_F(Renderer, FogTurnsFarObjectsIntoTheFogColour) {
    environment_.fog = true;
    environment_.fogColor = {0, 1, 0, 1};
    environment_.fogStart = 10, environment_.fogEnd = 50;
    Render({Camera(kBlack)},
           {Item(Mesh(engine::PrimitiveMesh::Box), {-1, 0, 4}, kRed),
            Item(Mesh(engine::PrimitiveMesh::Box), {10, 0, 60}, kRed, true, {}, {8, 8, 8})});
    EXPECT_EQ(At(160 - 40, 90).r, 255);  // near: untouched
    Pixel far = At(186, 90);
    EXPECT_EQ(far.r, 0);
    EXPECT_EQ(far.g, 255);
}

TEST_F(Renderer, DrawDistanceOfTheQualityLevelCutsFarObjects) {
    quality_.drawDistance = 50;
    Render({Camera(kBlack)},
           {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 100}, kRed, true, {}, {20, 20, 20})});
    EXPECT_EQ(CountNear(0, 0, kWidth, kHeight, kBlackPx, 0), kWidth * kHeight);
    EXPECT_EQ(renderer_->stats().culled, 1);
}

TEST_F(Renderer, OnlyMeshesInsideTheViewAreDrawn) {
    // In front of the camera but wholly off to its right, and one whose middle is off the
    // right edge while its near left corner comes into the picture.
    Render({Camera(kBlue)},
           {Item(Mesh(engine::PrimitiveMesh::Box), {6, 0, 4}, kRed),
            Item(Mesh(engine::PrimitiveMesh::Box), {5, 0, 6}, kGreen, true, {}, {2, 2, 2})});
    EXPECT_EQ(renderer_->stats().culled, 1);
    EXPECT_GT(CountNear(300, 85, 320, 95, kGreenPx, 2), 150);
    EXPECT_EQ(CountNear(0, 0, kWidth, kHeight, kRedPx, 2), 0);
}

TEST_F(Renderer, ShadowsComeFromCastersOutOfViewButNotFromBeyondTheShadowBox) {
    environment_.light.direction = {1, -1, 0};  // shadows fall toward +x
    gl::CameraDesc camera = Camera(kBlack);
    camera.position = {0, 10, 0};
    camera.rotation = Quaternion::Euler(90, 0, 0);  // looking straight down
    // A pillar left of the picture throws its shadow into it; the far box is outside the
    // light's box as well as the view.
    Render(
        {camera},
        {Item(Mesh(engine::PrimitiveMesh::Plane), {0, 0, 0}, {1, 1, 1, 1}, false, {}, {30, 1, 30}),
         Item(Mesh(engine::PrimitiveMesh::Box), {-13, 4, 0}, kRed, false, {}, {1, 8, 1}),
         Item(Mesh(engine::PrimitiveMesh::Box), {100, 2, 0}, kRed, false)});
    const gl::Renderer::Stats stats = renderer_->stats();
    EXPECT_EQ(stats.culled, 2);
    EXPECT_EQ(stats.shadowCasters, 2);
    EXPECT_EQ(stats.culledShadowCasters, 1);
    EXPECT_EQ(CountNear(0, 0, kWidth, kHeight, kRedPx, 40), 0);
    // The pillar's shadow lies from its foot (x -13) to under its top (x -5).
    EXPECT_LT(Brightness(At(51, 90)) + 150, Brightness(At(238, 90)));
}

TEST_F(Renderer, MultisamplingBlendsEdgePixels) {
    auto mixedEdgePixels = [&](int msaa) {
        quality_.msaa = msaa;
        Render({Camera(kBlack)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed, true,
                                       Quaternion::Euler(0, 0, 30))});
        return CountPartlyRed();
    };
    EXPECT_EQ(mixedEdgePixels(0), 0);
    EXPECT_GT(mixedEdgePixels(4), 40);
}

TEST_F(Renderer, ResolutionScaleDrawsTheSceneSmallerAndStretchesIt) {
    // At a quarter of the size each image texel covers four screen pixels a side, and the
    // stretch blends across them: edges turn into wide ramps. At full size there are none.
    auto mixedPixels = [&](float scale) {
        quality_.resolutionScale = scale;
        Render({Camera(kBlack)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed, true,
                                       Quaternion::Euler(0, 0, 20))});
        return CountPartlyRed();
    };
    EXPECT_EQ(mixedPixels(1), 0);
    EXPECT_GT(mixedPixels(0.25f), 300);
    EXPECT_EQ(CountNear(155, 85, 165, 95, kRedPx, 2), 100);  // still the same picture
}

TEST_F(Renderer, ACameraDrawsIntoItsRenderTarget) {
    gl::RenderTarget target;
    target.Ensure(64, 64, 0, true);
    gl::CameraDesc offscreen = Camera(kGreen);
    offscreen.target = &target;
    renderer_->BeginFrame(kWidth, kHeight, quality_);
    renderer_->RenderCamera(offscreen,
                            std::vector{Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 2}, kRed)},
                            {}, environment_);
    renderer_->ComposeScreen();  // the screen's own image: no camera drew into it
    gl::DrawList2D list;
    list.Image({0, 0, kWidth, kHeight}, &target.color(), {1, 1, 1, 1}, {0, 1, 1, -1});
    renderer_->Draw2D(list);
    pixels_ = gl::ReadScreen(kWidth, kHeight);
    EXPECT_EQ(CountNear(150, 80, 170, 100, kRedPx, 2), 400);
    EXPECT_EQ(CountNear(0, 0, 20, 20, kGreenPx, 2), 400);
}

TEST_F(Renderer, APostProcessTurnsTheCameraImageIntoTheScreen) {
    gl::ShaderProgram invert;
    std::string error;
    ASSERT_TRUE(invert.Build(gl::kFullscreenVertex, R"(
in vec2 vUv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = vec4(1.0 - texture(_MainTex, vUv).rgb, 1.0); }
)",
                             error))
        << error;
    gl::CameraDesc camera = Camera(kBlack);
    camera.postProcess = [&](const gl::Texture& source, gl::RenderTarget* destination) {
        renderer_->Blit(source, destination, &invert);
    };
    Render({camera}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed)});
    EXPECT_EQ(CountNear(150, 80, 170, 100, {0, 255, 255}, 2), 400);
    EXPECT_EQ(CountNear(0, 0, 20, 20, {255, 255, 255}, 2), 400);

    // Quality levels without post-processing skip the chain.
    quality_.postProcessing = false;
    Render({camera}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed)});
    EXPECT_EQ(CountNear(150, 80, 170, 100, kRedPx, 2), 400);
}

TEST_F(Renderer, TheEdgeBlurMixesTheNewFrameIntoTheAccumulationTowardTheRing) {
    std::ifstream in(std::string(THROTTLE_CONTENT_DIR) + "/shaders/MotionBlurEdge.glsl");
    std::string source((std::istreambuf_iterator<char>(in)), {});
    gl::ShaderProgram blur;
    std::string error;
    ASSERT_TRUE(blur.Build(gl::kFullscreenVertex, source, error)) << error;
    ASSERT_TRUE(blur.blendAlpha());

    // The accumulation holds green; the new frame is red. Radii as the effect's defaults:
    // inner 0.2, outer 0.5 half-heights around the middle; _AccumOrig 0.2 (full speed).
    gl::RenderTarget frame, accumulation;
    frame.Ensure(kWidth, kHeight, 0, false);
    accumulation.Ensure(kWidth, kHeight, 0, false);
    auto fill = [](gl::RenderTarget& t, Color c) {
        t.Bind();
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    fill(frame, kRed);
    fill(accumulation, kGreen);
    const float h = kHeight, re = 0.5f * h * 0.5f, rs = 0.2f * h * 0.5f;
    blur.Use();
    blur.SetAny("_WindowsCorrection", {kWidth, h, 0, 0});
    blur.SetAny("_AccumOrig", {0.2f, 0, 0, 0});
    blur.SetAny("_CenterPos", {0.5f * kWidth, 0.5f * h, 1 / (re - rs), rs / (re - rs)});
    blur.SetAny("_TransitionCurve", {1, 0, 0, 0});
    renderer_->BeginFrame(kWidth, kHeight, quality_);
    renderer_->Blit(frame.color(), &accumulation, &blur);
    renderer_->Blit(accumulation.color(), nullptr);
    pixels_ = gl::ReadScreen(kWidth, kHeight);
    EXPECT_EQ(CountNear(150, 80, 170, 100, kRedPx, 2), 400);  // inside the inner radius
    Pixel corner = At(5, 5);                                  // beyond the outer one
    EXPECT_NEAR(corner.r, 0.2 * 255, 3);
    EXPECT_NEAR(corner.g, 0.8 * 255, 3);
    Pixel between = At(160, 90 - static_cast<int>((rs + re) / 2));  // half way
    EXPECT_NEAR(between.r, 0.6 * 255, 12);
}

TEST_F(Renderer, TextIsDrawnInsideItsMeasuredBox) {
    const float size = 40, x = 20, baseline = 100;
    engine::Vector2 measured = renderer_->font().Measure("Hello", size);
    float ascent = renderer_->font().Ascent(size);
    gl::DrawList2D list;
    list.Text(x, baseline, "Hello", size, {1, 1, 1, 1});
    Render({Camera(kBlack)}, {}, {}, &list);
    const int x0 = static_cast<int>(x), x1 = static_cast<int>(x + measured.x) + 1;
    const int y0 = static_cast<int>(baseline - ascent), y1 = static_cast<int>(baseline) + 1;
    int inside = kWidth * kHeight - CountNear(x0, y0, x1, y1, kBlackPx, 40) -
                 (kWidth * kHeight - (x1 - x0) * (y1 - y0));
    int everywhere = kWidth * kHeight - CountNear(0, 0, kWidth, kHeight, kBlackPx, 40);
    EXPECT_GT(inside, 200);         // the glyphs' strokes
    EXPECT_EQ(everywhere, inside);  // and nothing outside the measured box
    EXPECT_GT(CountNear(x0, y0, x1, y1, {255, 255, 255}, 10), 60);  // solid stroke cores
}

TEST_F(Renderer, TextOutsideItsClipIsCut) {
    gl::DrawList2D list;
    list.Text(20, 100, "Hello", 40, {1, 1, 1, 1}, {0, 0, 60, kHeight});
    Render({Camera(kBlack)}, {}, {}, &list);
    EXPECT_GT(kWidth * kHeight - CountNear(0, 0, 60, kHeight, kBlackPx, 40), 50);
    EXPECT_EQ(CountNear(60, 0, kWidth, kHeight, kBlackPx, 0), (kWidth - 60) * kHeight);
}

TEST_F(Renderer, WorldTextShowsInFrontOfTheCamera) {
    gl::TextItem label;
    label.text = "THROTTLE";
    label.fontSize = 0.4f;
    label.color = {1, 1, 0, 1};
    label.model = Matrix4::TRS({0, 0, 3}, {}, {1, 1, 1});
    Render({Camera(kBlack)}, {}, {label});
    // Yellow strokes around the middle, none near the edges of the screen.
    EXPECT_GT(CountNear(60, 60, 260, 120, {255, 255, 0}, 10), 80);
    EXPECT_EQ(CountNear(0, 0, kWidth, 40, kBlackPx, 0), kWidth * 40);

    // Hidden by a box in front of it (depth test).
    Render({Camera(kBlack)},
           {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 2}, kRed, true, {}, {4, 4, 0.1f})},
           {label});
    EXPECT_EQ(CountNear(60, 60, 260, 120, {255, 255, 0}, 10), 0);
}

TEST_F(Renderer, ScreenshotHoldsTheFinishedFrame) {
    Render({Camera(kBlue)}, {Item(Mesh(engine::PrimitiveMesh::Box), {0, 0, 4}, kRed)});
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("throttle_shot_test_" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(gl::CaptureScreen(kWidth, kHeight, file, error)) << error;
    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    const stbi_uc* middle = png + (90 * kWidth + 160) * 4;
    const stbi_uc* corner = png + (5 * kWidth + 5) * 4;
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(corner[2], 255);
    stbi_image_free(png);
    // A second capture to the same name leaves the first picture as it was.
    auto size = std::filesystem::file_size(file);
    EXPECT_FALSE(gl::CaptureScreen(kWidth, kHeight, file, error));
    EXPECT_EQ(error, "the file exists already");
    EXPECT_EQ(std::filesystem::file_size(file), size);
    std::filesystem::remove(file);

    EXPECT_FALSE(gl::CaptureScreen(kWidth, kHeight, "/nonexistent/dir/shot.png", error));
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace runtime_test
