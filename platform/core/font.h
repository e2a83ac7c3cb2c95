// The bundled font (DejaVu Sans, read with stb_truetype): text measured the same way with or
// without a window, so automatic layout and widget text are placed alike everywhere.
#pragma once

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
    float Ascent(float size) const;
    float LineHeight(float size) const;  // ascent + descent + line gap

    // Splits `text` into lines: at line breaks, and with `maxWidth` > 0 also at blanks so
    // each line fits (a single word wider than that keeps its own line).
    std::vector<std::string> Lines(std::string_view text, float size, float maxWidth) const;
    // The same into `lines` (views of `text`), reusing its buffer.
    void Lines(std::string_view text, float size, float maxWidth,
               std::vector<std::string_view>& lines) const;

  private:
    struct Info;
    std::shared_ptr<unsigned char[]> data_;  // the file, which the info reads from
    std::shared_ptr<Info> info_;
    bool loaded_ = false;
    float ascent_ = 0.8f, descent_ = 0.2f, lineGap_ = 0;  // in ems
};

// Decodes one UTF-8 character at `i` and moves `i` past it (a bad byte reads as U+FFFD).
char32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace engine
