// How the renderer hands a frame to GL: copies of one mesh with one texture go in one
// instanced draw, each copy still at its own place in its own colour, lighting and shadows;
// see-through copies still blend from far to near; world labels go in one draw, and the 2D
// layer's panels and text in one until a picture. The number of draws and binds a frame
// follows the kinds of things drawn, not their number.
#include <cmath>
#include <string>

#include "tests/runtime/gl_fixture.h"

namespace runtime_test {
namespace {

using engine::Color;
using engine::Matrix4;
using engine::PrimitiveMesh;
using engine::Quaternion;
using engine::Vector3;

using DrawSubmission = GlTest;

gl::DrawItem Item(const gl::GpuMesh* mesh, Vector3 at, Color color, bool unlit = true,
                  Vector3 scale = {1, 1, 1}) {
    gl::DrawItem item;
    item.mesh = mesh;
    item.model = Matrix4::TRS(at, {}, scale);
    item.material.color = color;
    item.material.unlit = unlit;
    return item;
}

// Where a point in front of the fixture's default camera (at the origin, looking along +z,
// 60 degrees high) lands on the 320 x 180 screen, from the top left.
void ScreenPoint(Vector3 p, int& x, int& y) {
    const float t = std::tan(30 * 3.14159265f / 180);
    const float aspect = 320.0f / 180.0f;
    x = static_cast<int>(std::lround((p.x / (p.z * t * aspect) + 1) * 0.5f * 320));
    y = static_cast<int>(std::lround((1 - p.y / (p.z * t)) * 0.5f * 180));
}

constexpr Color kPalette[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
constexpr Color kBlack{0, 0, 0, 1};

Pixel ToPixel(Color c) {
    return {static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255)};
}

// A grid of `columns` x 3 props, boxes and spheres in turns, each in the next colour of the
// palette, so the frame's list mixes the two meshes all the way through.
std::vector<gl::DrawItem> Grid(const gl::GpuMesh* box, const gl::GpuMesh* sphere, int columns) {
    std::vector<gl::DrawItem> items;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < columns; ++column) {
            const int i = static_cast<int>(items.size());
            const float x = (static_cast<float>(column) - static_cast<float>(columns - 1) / 2) *
                            (16.0f / static_cast<float>(columns));
            items.push_back(Item(i % 2 ? sphere : box, {x, static_cast<float>(row - 1) * 3, 12},
                                 kPalette[i % 4], true, {0.8f, 0.8f, 0.8f}));
        }
    return items;
}

TEST_F(DrawSubmission, AlikeCopiesDrawInOneCallEachAtTheirOwnPlaceInTheirOwnColour) {
    const gl::GpuMesh* box = Mesh(PrimitiveMesh::Box);
    const gl::GpuMesh* sphere = Mesh(PrimitiveMesh::Sphere);
    gl::Renderer::Stats first;
    for (int columns : {4, 12}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::vector<gl::DrawItem> items = Grid(box, sphere, columns);
        Render({Camera(kBlack)}, items);
        const gl::Renderer::Stats& stats = renderer_->stats();
        EXPECT_EQ(stats.meshDraws, 2) << "one draw for the boxes, one for the spheres";
        EXPECT_EQ(stats.culled, 0);
        for (const gl::DrawItem& item : items) {
            int x = 0, y = 0;
            ScreenPoint(item.model.MultiplyPoint({0, 0, 0}), x, y);
            const Pixel want = ToPixel(item.material.color);
            EXPECT_EQ(CountNear(x - 1, y - 1, x + 2, y + 2, want, 2), 9)
                << "the copy at pixel " << x << ", " << y;
        }
        // Three times the copies: the same draws, binds and uniform calls.
        if (columns == 4) {
            first = stats;
            continue;
        }
        EXPECT_EQ(stats.drawCalls, first.drawCalls);
        EXPECT_EQ(stats.calls.textureBinds, first.calls.textureBinds);
        EXPECT_EQ(stats.calls.uniformCalls, first.calls.uniformCalls);
    }
}

// Boxes of one mesh with two pictures in turns: one draw per picture, each box in its own.
TEST_F(DrawSubmission, EachCopyShowsItsOwnTexture) {
    gl::Texture pictures[2];
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    pictures[0].Upload(1, 1, red);
    pictures[1].Upload(1, 1, green);
    std::vector<gl::DrawItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(
            Item(Mesh(PrimitiveMesh::Box), {static_cast<float>(i) * 2 - 5, 0, 12}, {1, 1, 1, 1}));
        items.back().material.texture = &pictures[i % 2];
    }
    Render({Camera(kBlack)}, items);
    EXPECT_EQ(renderer_->stats().meshDraws, 2);
    for (size_t i = 0; i < items.size(); ++i) {
        int x = 0, y = 0;
        ScreenPoint(items[i].model.MultiplyPoint({0, 0, 0}), x, y);
        const Pixel want = i % 2 ? Pixel{0, 255, 0} : Pixel{255, 0, 0};
        EXPECT_EQ(CountNear(x - 1, y - 1, x + 2, y + 2, want, 2), 9) << "box " << i;
    }
}

// Three see-through layers over black, red nearest: drawn far to near each layer covers
// half of what is behind it, whatever order the list gives them in and however they fall
// into draws (one draw of three boxes, or box, sphere, box).
TEST_F(DrawSubmission, SeeThroughCopiesBlendFromFarToNear) {
    const gl::GpuMesh* box = Mesh(PrimitiveMesh::Box);
    const gl::GpuMesh* sphere = Mesh(PrimitiveMesh::Sphere);
    struct Case {
        const char* name;
        const gl::GpuMesh* middle;
        int draws;
    } cases[] = {{"one mesh", box, 1}, {"another in the middle", sphere, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Color red{1, 0, 0, 0.5f}, green{0, 1, 0, 0.5f}, blue{0, 0, 1, 0.5f};
        Render({Camera(kBlack)},
               {Item(c.middle, {0, 0, 8}, green, true, {3, 3, 3}), Item(box, {0, 0, 4}, red),
                Item(box, {0, 0, 12}, blue, true, {6, 6, 6})});
        EXPECT_EQ(renderer_->stats().meshDraws, c.draws);
        // Blue at half, then green over it, then red: (0.5, 0.25, 0.125).
        EXPECT_EQ(CountNear(155, 85, 165, 95, {128, 64, 32}, 3), 100);
    }
}

// One draw of two boxes, one lit and one unlit, with the light running along +x: the lit
// box's face toward the camera gets the ambient light only, the unlit one its colour.
TEST_F(DrawSubmission, BeingUnlitIsEachCopysOwn) {
    environment_.light.direction = {1, 0, 0};
    environment_.light.shadows = false;
    const gl::GpuMesh* box = Mesh(PrimitiveMesh::Box);
    Render({Camera(kBlack)}, {Item(box, {-1.5f, 0, 5}, {1, 1, 1, 1}, false),
                              Item(box, {1.5f, 0, 5}, {1, 1, 1, 1}, true)});
    EXPECT_EQ(renderer_->stats().meshDraws, 1);
    int x = 0, y = 0;
    ScreenPoint({-1.5f, 0, 5}, x, y);
    const int ambient = static_cast<int>(environment_.ambient.r * 255);
    EXPECT_NEAR(At(x, y).r, ambient, 3);
    ScreenPoint({1.5f, 0, 5}, x, y);
    EXPECT_EQ(CountNear(x - 2, y - 2, x + 3, y + 3, {255, 255, 255}, 1), 25);
}

// Two halves of a ground in one draw, seen from above with the light falling toward +x, a
// pillar over each: only the half that receives shadows shows its pillar's.
TEST_F(DrawSubmission, ReceivingShadowsIsEachCopysOwn) {
    quality_.shadowMapSize = 1024;
    environment_.light.direction = {1, -1, 0};
    gl::CameraDesc camera = Camera(kBlack);
    camera.position = {0, 10, 0};
    camera.rotation = Quaternion::Euler(90, 0, 0);  // looking straight down
    const gl::GpuMesh* plane = Mesh(PrimitiveMesh::Plane);
    const gl::GpuMesh* box = Mesh(PrimitiveMesh::Box);
    gl::DrawItem left = Item(plane, {-8, 0, 0}, {1, 1, 1, 1}, false, {16, 1, 16});
    gl::DrawItem right = Item(plane, {8, 0, 0}, {1, 1, 1, 1}, false, {16, 1, 16});
    right.receiveShadows = false;
    Render({camera}, {left, right, Item(box, {-6, 2, 0}, kPalette[0], false),
                      Item(box, {4, 2, 0}, kPalette[0], false)});
    const gl::Renderer::Stats& stats = renderer_->stats();
    EXPECT_EQ(stats.meshDraws, 2);
    EXPECT_EQ(stats.shadowDraws, 2) << "one for the ground's halves, one for the pillars";
    EXPECT_EQ(stats.shadowCasters, 4);
    // About 15.6 pixels a metre at the ground: the shadows lie 1.5 to 2.5 m toward +x of
    // each pillar (x -5..-3 and 5..7, the right one partly hidden by its pillar), the open
    // ground is at x -1.5 and 1.
    auto brightness = [&](float metres) {
        const Pixel p = At(160 + static_cast<int>(std::lround(metres * 15.6f)), 90);
        return p.r + p.g + p.b;
    };
    EXPECT_LT(brightness(-4) + 150, brightness(-1.5f)) << "the receiving half is shadowed";
    EXPECT_NEAR(brightness(6.5f), brightness(1), 6) << "the other half is not";
}

// A menu's panels and their captions in turns: one draw for all of them, each panel in its
// exact colour and each caption on it; a picture among them takes a draw of its own.
TEST_F(DrawSubmission, PanelsAndTheirCaptionsShareOneDrawUntilAPicture) {
    gl::Texture picture;
    const uint8_t cyan[4] = {0, 255, 255, 255};
    picture.Upload(1, 1, cyan);
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "panels and captions");
        gl::DrawList2D list;
        for (int i = 0; i < 6; ++i) {
            const float x = static_cast<float>(i) * 50 + 10;
            const Color c{0.2f * static_cast<float>(i % 3), 0.4f, 0.6f, 1};
            list.Rect({x, 20, 40, 60}, c);
            list.Text(x + 4, 70, "Go", 14, {1, 1, 1, 1});
            if (withPicture && i == 2) list.Image({10, 120, 40, 40}, &picture, {1, 1, 1, 1});
        }
        Render({Camera(kBlack)}, {}, {}, &list);
        EXPECT_EQ(renderer_->stats().uiDraws, withPicture ? 3 : 1);
        for (int i = 0; i < 6; ++i) {
            const int x = i * 50 + 10;
            const Pixel panel{static_cast<int>(std::lround(0.2f * static_cast<float>(i % 3) * 255)),
                              102, 153};
            EXPECT_EQ(CountNear(x + 2, 22, x + 38, 50, panel, 1), 36 * 28) << "panel " << i;
            EXPECT_GT(CountNear(x + 4, 56, x + 30, 71, {255, 255, 255}, 40), 10) << "its caption";
        }
        if (withPicture) {
            EXPECT_EQ(CountNear(12, 122, 48, 158, {0, 255, 255}, 1), 36 * 36);
        }
    }
}

// Labels in the world, each its own size, colour and place: one draw for all of them.
TEST_F(DrawSubmission, EveryLabelInTheWorldGoesInOneDraw) {
    std::vector<gl::TextItem> texts;
    for (int i = 0; i < 4; ++i) {
        gl::TextItem t;
        t.text = "LAP";
        t.model = Matrix4::TRS({static_cast<float>(i) * 4.5f - 6.75f, 0, 10}, {}, {1, 1, 1});
        t.fontSize = 1.5f + 0.25f * static_cast<float>(i);
        t.color = kPalette[i];
        texts.push_back(t);
    }
    Render({Camera(kBlack)}, {}, texts);
    EXPECT_EQ(renderer_->stats().textDraws, 1);
    for (const gl::TextItem& t : texts) {
        int x = 0, y = 0;
        ScreenPoint(t.model.MultiplyPoint({0, 0, 0}), x, y);
        EXPECT_GT(CountNear(x - 30, y - 15, x + 30, y + 15, ToPixel(t.color), 60), 40)
            << "the label at pixel " << x << ", " << y;
    }
}

}  // namespace
}  // namespace runtime_test
