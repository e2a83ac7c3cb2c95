// The renderer test fixture.
#include "tests/runtime/gl_fixture.h"

#include <cstdlib>
#include <string>

#include "platform/gl/capture.h"

namespace runtime_test {

void GlTest::SetUp() {
    // The last argument, 0, keeps a driver already set in the environment. This has to come before
    // the window opens, when SDL picks its driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    sdl::WindowConfig config;
    config.width = kWidth, config.height = kHeight, config.vsync = false;
    std::string error;
    ASSERT_TRUE(window_.Open(config, error)) << error;
    // The tests count exact pixels, so the drawable must be as wide as asked for.
    ASSERT_EQ(window_.drawableWidth(), kWidth);
    renderer_ = std::make_unique<gl::Renderer>();
    ASSERT_TRUE(renderer_->Init(THROTTLE_TEST_FONT, error)) << error;
    environment_.light.direction = {0.2f, -1, 0.4f};
    environment_.light.color = {1, 1, 1, 1};
}

// Each call replaces pixels_, which At and the counting methods read. Changes to quality_ or
// environment_ take effect at the next call.
void GlTest::Render(const std::vector<gl::CameraDesc>& cameras,
                    const std::vector<gl::DrawItem>& items, const std::vector<gl::TextItem>& texts,
                    const gl::DrawList2D* list) {
    renderer_->BeginFrame(kWidth, kHeight, quality_);
    for (const gl::CameraDesc& c : cameras)
        renderer_->RenderCamera(c, items, texts, environment_);
    renderer_->ComposeScreen();
    if (list) renderer_->Draw2D(*list);
    pixels_ = gl::ReadScreen(kWidth, kHeight);
}

Pixel PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    // Four bytes a pixel: at width 320, (2, 1) starts at byte (320 + 2) * 4 = 1288. The caller
    // keeps x and y inside the image.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

// x1 and y1 are excluded, so 150..170 by 80..100 holds 400 pixels.
int CountNear(const std::vector<uint8_t>& rgba, int width, int x0, int y0, int x1, int y1, Pixel c,
              int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Pixel p = PixelAt(rgba, width, x, y);
            n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                 std::abs(p.b - c.b) <= tolerance;
        }
    return n;
}

Pixel GlTest::At(int x, int y) const {
    return PixelAt(pixels_, kWidth, x, y);
}

int GlTest::CountNear(int x0, int y0, int x1, int y1, Pixel c, int tolerance) const {
    // Needs the namespace, because the member of the same name hides the free function.
    return runtime_test::CountNear(pixels_, kWidth, x0, y0, x1, y1, c, tolerance);
}

// Looks at the red channel alone and counts values from 11 to 244.
int GlTest::CountPartlyRed() const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            n += At(x, y).r > 10 && At(x, y).r < 245;
    return n;
}

const gl::GpuMesh* GlTest::Mesh(engine::PrimitiveMesh kind) {
    return renderer_->Mesh(engine::PrimitiveMeshData(kind));
}

gl::CameraDesc GlTest::Camera(engine::Color background) {
    gl::CameraDesc c;
    c.background = background;
    return c;
}

}  // namespace runtime_test
