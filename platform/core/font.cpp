// The bundled font: loading with stb_truetype, measuring and breaking lines.
#include "platform/core/font.h"

#include <stb_truetype.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/log.h"
#include "engine/scenes.h"
#include "platform/core/engine.h"

namespace engine {

struct Font::Info {
    stbtt_fontinfo font;
    int unitsPerEm = 2048;
};

char32_t NextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra > s.size()) return 0xFFFD;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

bool Font::Load(const std::string& file) {
    // One sized read into storage left uninitialised: the file is some hundreds of
    // kilobytes, and the first frame with text waits for it.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    if (size <= 0) return false;
    std::shared_ptr<unsigned char[]> data(new unsigned char[static_cast<size_t>(size)]);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.get()), size)) return false;
    auto info = std::make_shared<Info>();
    int offset = stbtt_GetFontOffsetForIndex(data.get(), 0);
    if (offset < 0 || !stbtt_InitFont(&info->font, data.get(), offset)) return false;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info->font, &ascent, &descent, &gap);
    // Units per em: the scale that maps one em to one pixel, inverted.
    float perEm = stbtt_ScaleForMappingEmToPixels(&info->font, 1.0f);
    ascent_ = ascent * perEm;
    descent_ = -descent * perEm;
    lineGap_ = gap * perEm;
    data_ = std::move(data);  // the font info points into it
    info_ = std::move(info);
    loaded_ = true;
    return true;
}

const Font& Font::Default() {
    // One font per content folder, loaded on first use.
    // (Looked up without a copy of the folder's name: text is laid out every frame.)
    static std::map<std::string, Font, std::less<>> fonts;
    static const std::string kNoContent;
    const std::string& content = Engine::exists() ? Application::contentPath() : kNoContent;
    auto it = fonts.find(content);
    if (it == fonts.end()) {
        it = fonts.try_emplace(content).first;
        std::filesystem::path own = std::filesystem::path(content) / "fonts" / "DejaVuSans.ttf";
        std::error_code ec;
        std::string file = std::filesystem::exists(own, ec) ? own.string() : THROTTLE_FONT_FILE;
        if (!it->second.Load(file)) Log::Error("the font {} cannot be read", file);
    }
    return it->second;
}

namespace {
std::atomic<uint64_t> gGlyphsMeasured{0};
}

uint64_t Font::glyphsMeasured() {
    return gGlyphsMeasured.load(std::memory_order_relaxed);
}

// Without a font a character is half an em, and a unit is a byte.
void Font::Advance(Pen& pen, std::string_view utf8) const {
    if (!loaded_) {
        pen.units += static_cast<int>(utf8.size());
        gGlyphsMeasured.fetch_add(utf8.size(), std::memory_order_relaxed);
        return;
    }
    uint64_t glyphs = 0;
    for (size_t i = 0; i < utf8.size(); ++glyphs) {
        int glyph = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(NextCodepoint(utf8, i)));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info_->font, glyph, &advance, &bearing);
        if (pen.previous) pen.units += stbtt_GetGlyphKernAdvance(&info_->font, pen.previous, glyph);
        pen.units += advance;
        pen.previous = glyph;
    }
    gGlyphsMeasured.fetch_add(glyphs, std::memory_order_relaxed);
}

float Font::Pixels(const Pen& pen, float size) const {
    if (!loaded_) return 0.5f * size * static_cast<float>(pen.units);
    return pen.units * stbtt_ScaleForMappingEmToPixels(&info_->font, size);
}

float Font::Width(std::string_view utf8, float size) const {
    Pen pen;
    Advance(pen, utf8);
    return Pixels(pen, size);
}

size_t Font::CaretAt(std::string_view utf8, float size, float x) const {
    size_t best = 0;
    float bestDistance = std::abs(x);
    Pen pen;
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        NextCodepoint(utf8, i);
        Advance(pen, utf8.substr(start, i - start));
        const float d = std::abs(Pixels(pen, size) - x);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

float Font::Ascent(float size) const {
    return ascent_ * size;
}

float Font::LineHeight(float size) const {
    return (ascent_ + descent_ + lineGap_) * size;
}

std::vector<std::string> Font::Lines(std::string_view text, float size, float maxWidth) const {
    std::vector<std::string_view> views;
    Lines(text, size, maxWidth, views);
    return std::vector<std::string>(views.begin(), views.end());
}

void Font::Lines(std::string_view text, float size, float maxWidth,
                 std::vector<std::string_view>& lines) const {
    lines.clear();
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view para =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (maxWidth <= 0) {
            lines.push_back(para);
        } else {
            // Greedy: add words while the line still fits. A line is a stretch of the
            // paragraph, its words one blank apart as written; blanks that open a line go.
            size_t lineStart = 0, lineEnd = 0;  // empty while lineStart == lineEnd
            Pen line;                           // para[lineStart, lineEnd), measured
            size_t w = 0;
            while (w <= para.size()) {
                size_t blank = para.find(' ', w);
                size_t wordEnd = blank == std::string_view::npos ? para.size() : blank;
                std::string_view word = para.substr(w, wordEnd - w);
                // The line with this word: the line so far measured on over the blanks and
                // the word, never from its start again.
                const bool empty = lineStart == lineEnd;
                const size_t from = empty ? w : lineEnd;
                Pen candidate = empty ? Pen{} : line;
                Advance(candidate, para.substr(from, wordEnd - from));
                if (empty) {
                    lineStart = w;
                } else if (Pixels(candidate, size) > maxWidth) {
                    lines.push_back(para.substr(lineStart, lineEnd - lineStart));
                    lineStart = w;
                    candidate = {};
                    Advance(candidate, word);
                }
                line = candidate;
                lineEnd = wordEnd;
                if (blank == std::string_view::npos) break;
                w = blank + 1;
            }
            lines.push_back(para.substr(lineStart, lineEnd - lineStart));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace engine
