// A hidden GL window for renderer tests: SDL's off-screen driver (no X server needed) unless
// the environment chose another, and a renderer on it with the game's font.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gl/renderer.h"
#include "platform/sdl/window.h"

namespace runtime_test {

struct Pixel {
    int r, g, b;
};

// A screen read back as RGBA rows, top row first, `width` pixels wide.
Pixel PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y);
// Pixels in the rectangle (top-left origin) whose channels are all within `tolerance` of
// `colour` (0..255).
int CountNear(const std::vector<uint8_t>& rgba, int width, int x0, int y0, int x1, int y1,
              Pixel colour, int tolerance);

class GlTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 320, kHeight = 180;

    void SetUp() override;

    // Runs one frame: BeginFrame, the cameras, ComposeScreen, the 2D list; then reads the
    // screen back (top row first).
    void Render(const std::vector<gl::CameraDesc>& cameras, const std::vector<gl::DrawItem>& items,
                const std::vector<gl::TextItem>& texts = {}, const gl::DrawList2D* list = nullptr);
    Pixel At(int x, int y) const;  // from the top-left
    // Pixels in the rectangle (top-left origin) whose channels are all within `tolerance`
    // of `colour` (0..255).
    int CountNear(int x0, int y0, int x1, int y1, Pixel colour, int tolerance) const;

    // Pixels neither red nor black: the blends along the edges of a red shape on black.
    int CountPartlyRed() const;

    const gl::GpuMesh* Mesh(engine::PrimitiveMesh kind);
    static gl::CameraDesc Camera(engine::Color background);

    sdl::Window window_;
    std::unique_ptr<gl::Renderer> renderer_;
    gl::QualityDesc quality_;
    gl::EnvironmentDesc environment_;
    std::vector<uint8_t> pixels_;
};

}  // namespace runtime_test
