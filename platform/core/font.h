// The bundled font (DejaVu Sans, read with stb_truetype): text measured the same way with or
// without a window, so automatic layout and widget text are placed alike everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font {
  public:
    // The game's font: content/fonts/DejaVuSans.ttf, else the copy the build made. A font
    // that cannot be read is one error line; text is then measured as half an em a
    // character, so layout still works.
    static const Font& Default();

    // Loads a TrueType file; false when it cannot be read as one.
    bool Load(const std::string& file);
    bool loaded() const { return loaded_; }

    // All sizes in pixels; `size` is the em height in pixels (a style's font size).
    float Width(std::string_view utf8, float size) const;
    // The character boundary (a byte offset) of `utf8` nearest to `x` pixels from its left
    // end, where a click there puts the caret: one pass over the text, each boundary at the
    // width of the text before it.
    size_t CaretAt(std::string_view utf8, float size, float x) const;
    float Ascent(float size) const;
    float LineHeight(float size) const;  // ascent + descent + line gap

    // Splits `text` into lines: at line breaks, and with `maxWidth` > 0 also at blanks so
    // each line fits (a single word wider than that keeps its own line).
    std::vector<std::string> Lines(std::string_view text, float size, float maxWidth) const;
    // The same into `lines` (views of `text`), reusing its buffer.
    void Lines(std::string_view text, float size, float maxWidth,
               std::vector<std::string_view>& lines) const;

    // Glyphs measured by every font since the program started: the work text layout does
    // (tests and benchmarks compare it with the length of the text).
    static uint64_t glyphsMeasured();

  private:
    struct Info;
    // A run of text measured so far: its width in font units, and its last glyph (0 before
    // the first), which kerns with the next one. Measuring a run on from a pen gives the
    // width of the whole, so text is measured piece by piece without measuring it again.
    struct Pen {
        int units = 0;
        int previous = 0;
    };
    void Advance(Pen& pen, std::string_view utf8) const;
    float Pixels(const Pen& pen, float size) const;
    std::shared_ptr<unsigned char[]> data_;  // the file, which the info reads from
    std::shared_ptr<Info> info_;
    bool loaded_ = false;
    float ascent_ = 0.8f, descent_ = 0.2f, lineGap_ = 0;  // in ems
};

// Decodes one UTF-8 character at `i` and moves `i` past it (a bad byte reads as U+FFFD).
char32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace engine
