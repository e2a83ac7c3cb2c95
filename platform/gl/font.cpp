// The stb_truetype text rasteriser and its glyph atlas.
#include "platform/gl/font.h"

#include <stb_truetype.h>

#include <array>
#include <bitset>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/log.h"
#include "platform/core/font.h"

namespace gl {

// Wrapped in a struct of its own so that font.h can hold a pointer to it without including
// stb_truetype.
struct FontRasterizer::FontInfo {
    stbtt_fontinfo font;
};

// What one pixel size has baked so far. The maps and the array never move their elements, so a
// Glyph reference stays good while other glyphs are added.
struct FontRasterizer::Size {
    float scale = 0, ascent = 0, lineHeight = 0;
    // ASCII in place, so a label showing a digit for the first time allocates nothing.
    std::array<Glyph, 128> ascii{};
    // Tells a baked glyph from an untouched slot: a space is baked too, yet its rectangle is as
    // empty as a fresh one.
    std::bitset<128> asciiBaked;
    std::map<uint32_t, Glyph> glyphs;  // the rest
    Glyph& Keep(uint32_t codepoint, const Glyph& g) {
        if (codepoint >= ascii.size()) return glyphs.emplace(codepoint, g).first->second;
        asciiBaked.set(codepoint);
        return ascii[codepoint] = g;
    }
};

FontRasterizer::FontRasterizer() : atlas_(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0) {
    // The solid block: its middle texel and all its neighbours are full, so a linear read at
    // SolidUv() is exactly 1.
    for (size_t y = 1; y <= 3; ++y)
        for (size_t x = 1; x <= 3; ++x)
            atlas_[y * kAtlasSize + x] = 255;
}

// Defined here because FontInfo is complete only in this file.
FontRasterizer::~FontRasterizer() {
    delete info_;
}

// The new font is set up beside the old one and swapped in at the end, so a failed load leaves the
// previous font usable.
bool FontRasterizer::Load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
        error = file.string() + ": cannot be read";
        return false;
    }
    auto* info = new FontInfo;
    int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info->font, bytes.data(), offset)) {
        delete info;
        error = file.string() + ": not a TrueType font";
        return false;
    }
    // The old info points into the old data_, so both are replaced together. The cached sizes hold
    // the old font's metrics and glyphs and go with them.
    delete info_;
    info_ = info;
    data_ = std::move(bytes);
    // stb_truetype keeps a pointer into the bytes; the vector moved, its buffer did not.
    sizes_.clear();
    return true;
}

FontRasterizer::Size& FontRasterizer::SizeFor(float pixelSize) {
    // Sizes are cached by whole pixels, at least 1: 15.6 shares the entry of 16, and 0.3 becomes
    // 1.
    int px = std::max(1, static_cast<int>(std::lround(pixelSize)));
    auto [it, added] = sizes_.try_emplace(px);
    if (added) {
        Size& s = it->second;
        s.scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(px));
        // The descent is negative below the baseline, hence the subtraction. With 2048 units to
        // the em at 16 pixels the scale is 1/128, so an ascent of 1900 units is 14.84, rounded to
        // 15. Whole line heights keep each baseline on a pixel row.
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info_->font, &ascent, &descent, &gap);
        s.ascent = std::round(static_cast<float>(ascent) * s.scale);
        s.lineHeight = std::round(static_cast<float>(ascent - descent + gap) * s.scale);
    }
    return it->second;
}

// Returns the cached glyph or bakes it into the atlas. Glyphs with nothing to draw are cached as
// well, with their advance.
const FontRasterizer::Glyph& FontRasterizer::GlyphFor(Size& size, uint32_t codepoint) {
    if (codepoint < size.ascii.size()) {
        if (size.asciiBaked.test(codepoint)) return size.ascii[codepoint];
    } else if (auto found = size.glyphs.find(codepoint); found != size.glyphs.end()) {
        return found->second;
    }
    Glyph g{};
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info_->font, static_cast<int>(codepoint), &advance, &bearing);
    g.advance = static_cast<float>(advance) * size.scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info_->font, static_cast<int>(codepoint), size.scale, size.scale,
                                &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        // The extra texel leaves a gap between glyphs, so linear sampling does not pick up a
        // neighbour. At shelfX_ 2040 a glyph 10 wide would need 2051 texels, so a new shelf starts
        // below the tallest glyph of this one.
        if (shelfX_ + w + 1 > kAtlasSize)
            shelfX_ = 1, shelfY_ += shelfHeight_ + 1, shelfHeight_ = 0;
        // A glyph without room is kept with an empty rectangle: its advance still spaces the text.
        // full_ limits the log to one line and does not stop smaller glyphs from being placed.
        if (shelfY_ + h + 1 > kAtlasSize) {
            if (!full_) engine::Log::Error("the glyph atlas is full; some text is not drawn");
            full_ = true;
            return size.Keep(codepoint, g);
        }
        stbtt_MakeCodepointBitmap(
            &info_->font,
            &atlas_[static_cast<size_t>(shelfY_) * kAtlasSize + static_cast<size_t>(shelfX_)], w, h,
            kAtlasSize, size.scale, size.scale, static_cast<int>(codepoint));
        const float inv = 1.0f / kAtlasSize;
        g.x0 = static_cast<float>(x0), g.y0 = static_cast<float>(y0);
        g.x1 = static_cast<float>(x1), g.y1 = static_cast<float>(y1);
        g.u0 = static_cast<float>(shelfX_) * inv, g.v0 = static_cast<float>(shelfY_) * inv;
        g.u1 = static_cast<float>(shelfX_ + w) * inv, g.v1 = static_cast<float>(shelfY_ + h) * inv;
        shelfX_ += w + 1;
        shelfHeight_ = std::max(shelfHeight_, h);
        dirty_ = true;
    }
    return size.Keep(codepoint, g);
}

// Calls onGlyph(glyph, penX, baselineY) for each visible glyph, and onGlyph(nullptr, ...)
// at each line's end with the pen where the line stops.
template <class OnGlyph>
void FontRasterizer::Walk(std::string_view text, float pixelSize, OnGlyph&& onGlyph) {
    if (!info_) return;
    Size& size = SizeFor(pixelSize);
    float penX = 0, baseline = 0;
    uint32_t previous = 0;
    // NextCodepoint moves i past the bytes it decodes; the loop has no step of its own.
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = engine::NextCodepoint(text, i);
        if (cp == '\n') {
            onGlyph(nullptr, penX, baseline);
            penX = 0, baseline += size.lineHeight, previous = 0;
            continue;
        }
        // Kerning comes in font units and needs the scale. previous is 0 at a line's start, so no
        // pair spans a line break.
        if (previous)
            penX += static_cast<float>(stbtt_GetCodepointKernAdvance(
                        &info_->font, static_cast<int>(previous), static_cast<int>(cp))) *
                    size.scale;
        const Glyph& g = GlyphFor(size, cp);
        onGlyph(&g, penX, baseline);
        penX += g.advance;
        previous = cp;
    }
    // The last line has no "\n" to end it. Empty text also arrives here and counts as one line.
    onGlyph(nullptr, penX, baseline);
}

void FontRasterizer::Layout(std::string_view text, float pixelSize, std::vector<GlyphQuad>& out) {
    Walk(text, pixelSize, [&](const Glyph* g, float x, float baseline) {
        // Skips line ends and glyphs with an empty rectangle, such as spaces.
        if (!g || g->x1 <= g->x0) return;
        // Whole pixels keep the baked glyph's texels on screen pixels: no blur.
        float px = std::round(x);
        out.push_back({px + g->x0, baseline + g->y0, px + g->x1, baseline + g->y1, g->u0, g->v0,
                       g->u1, g->v1});
    });
}

// Width is the pen's unrounded travel, trailing spaces included, not the extent of the ink.
// "ab\nc" has two line ends, so its height is two line heights.
engine::Vector2 FontRasterizer::Measure(std::string_view text, float pixelSize) {
    float width = 0, lines = 0;
    Walk(text, pixelSize, [&](const Glyph* g, float x, float) {
        if (g) return;
        width = std::max(width, x);
        lines += 1;
    });
    return {width, info_ ? lines * SizeFor(pixelSize).lineHeight : 0};
}

float FontRasterizer::Ascent(float pixelSize) {
    return info_ ? SizeFor(pixelSize).ascent : 0;
}

float FontRasterizer::LineHeight(float pixelSize) {
    return info_ ? SizeFor(pixelSize).lineHeight : 0;
}

// Lay text out before calling this, since Layout bakes the glyphs it needs. dirty_ starts true, so
// the first call uploads the solid block even when no glyph exists; each upload sends the whole
// atlas.
const Texture& FontRasterizer::Atlas() {
    if (dirty_) {
        texture_.UploadAlpha(kAtlasSize, kAtlasSize, atlas_.data());
        dirty_ = false;
    }
    return texture_;
}

}  // namespace gl
