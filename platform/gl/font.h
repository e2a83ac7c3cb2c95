// Text rasterised with stb_truetype: glyphs are baked at the exact pixel size asked for
// (so text is crisp at any size) into one shared one-channel atlas, uploaded when used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "platform/gl/texture.h"

namespace gl {

// One glyph of laid-out text: a rectangle in pixels (x right, y down, from the left end of
// the first line's baseline) and its place in the atlas (0..1).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

class FontRasterizer {
  public:
    FontRasterizer();
    ~FontRasterizer();
    // Reads a TrueType file; false with `error` when it cannot be read or is not a font.
    bool Load(const std::filesystem::path& file, std::string& error);
    bool loaded() const { return !data_.empty(); }

    // Appends the quads of `text` (UTF-8; "\n" starts a line) at `pixelSize`, the font's
    // em height in pixels (the GUI's font sizes mean the same).
    void Layout(std::string_view text, float pixelSize, std::vector<GlyphQuad>& out);
    // Width of the widest line and height of all lines, in pixels.
    engine::Vector2 Measure(std::string_view text, float pixelSize);
    float Ascent(float pixelSize);
    float LineHeight(float pixelSize);  // ascent + descent + line gap

    // The atlas with every glyph baked so far (uploads what changed). Needs a GL context.
    const Texture& Atlas();
    // The middle of a block of the atlas that is always full coverage: a filled rectangle
    // drawn with this uv goes in the same batch as the text around it.
    engine::Vector2 SolidUv() const { return {2.5f / kAtlasSize, 2.5f / kAtlasSize}; }
    // The atlas pixels (tests read them); row 0 is the top.
    const std::vector<uint8_t>& atlasPixels() const { return atlas_; }
    static constexpr int kAtlasSize = 2048;

  private:
    struct Glyph {
        float x0, y0, x1, y1;  // pixels from the pen position on the baseline, y down
        float u0, v0, u1, v1;
        float advance;
    };
    struct Size;
    Size& SizeFor(float pixelSize);
    const Glyph& GlyphFor(Size& size, uint32_t codepoint);
    template <class OnGlyph>
    void Walk(std::string_view text, float pixelSize, OnGlyph&& onGlyph);

    std::vector<uint8_t> data_;
    struct FontInfo;
    FontInfo* info_ = nullptr;
    std::map<int, Size> sizes_;
    std::vector<uint8_t> atlas_;
    // Glyphs go on shelves after the solid block (texels 1..3 of the first rows).
    int shelfX_ = 5, shelfY_ = 1, shelfHeight_ = 3;
    bool dirty_ = true, full_ = false;
    Texture texture_;
};

}  // namespace gl
