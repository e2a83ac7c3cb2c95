// The frame's draw list: rectangles, pictures and lines of text, clipped.
#include "platform/core/draw_list.h"

#include "engine/log.h"
#include "platform/core/font.h"

namespace engine {

namespace {
// Fraction of the free space before the text: 0 left / top, 0.5 middle, 1 right / bottom.
float Horizontal(TextAnchor a) {
    int column = static_cast<int>(a) % 3;
    return column * 0.5f;
}
float Vertical(TextAnchor a) {
    int row = static_cast<int>(a) / 3;
    return row * 0.5f;
}
constexpr Rect kNoClip{-1e9f, -1e9f, 2e9f, 2e9f};
}  // namespace

Rect DrawList::Clip() const {
    return clips_.empty() ? kNoClip : clips_.back();
}

void DrawList::PushClip(const Rect& r) {
    clips_.push_back(Scaled(r).Intersect(Clip()));
}

void DrawList::PopClip() {
    ENGINE_ASSERT(!clips_.empty(), "PopClip without PushClip");
    clips_.pop_back();
}

void DrawList::Clear() {
    // The commands go back to the spares with their strings' buffers, for the next frame.
    for (DrawCommand& c : commands_)
        spare_.push_back(std::move(c));
    commands_.clear();
    clips_.clear();
    scale_ = 1;
}

DrawCommand& DrawList::Add(DrawCommand::Kind kind, const Rect& r, Color color) {
    if (spare_.empty()) {
        commands_.emplace_back();
    } else {
        commands_.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    DrawCommand& c = commands_.back();
    c.image.clear();
    c.text.clear();
    c.origin = {};
    c.fontSize = 0;
    c.kind = kind;
    c.rect = Scaled(r);
    c.color = color;
    c.clip = Clip();
    return c;
}

void DrawList::AddRect(const Rect& r, Color color) {
    if (color.a > 0) Add(DrawCommand::Kind::Rect, r, color);
}

void DrawList::AddImage(const Rect& r, const std::string& image, Color color) {
    Add(DrawCommand::Kind::Image, r, color).image.assign(image);
}

void DrawList::AddLastScreen(const Rect& r, Color color) {
    if (color.a > 0) Add(DrawCommand::Kind::LastScreen, r, color);
}

void DrawList::AddText(const Rect& given, std::string_view text, float givenSize, Color color,
                       TextAnchor alignment, bool wordWrap) {
    if (text.empty() || givenSize <= 0) return;
    // Laid out at the size it is drawn, so scaled text is as crisp as any.
    const Rect r = Scaled(given);
    const float fontSize = givenSize * scale_;
    const float scale = scale_;
    scale_ = 1;
    const Font& font = Font::Default();
    std::vector<std::string_view>& lines = lines_;
    font.Lines(text, fontSize, wordWrap ? r.width : 0, lines);
    float lineHeight = font.LineHeight(fontSize);
    float top = r.y + (r.height - lineHeight * lines.size()) * Vertical(alignment);
    for (size_t i = 0; i < lines.size(); ++i) {
        float width = font.Width(lines[i], fontSize);
        float left = r.x + (r.width - width) * Horizontal(alignment);
        DrawCommand& c =
            Add(DrawCommand::Kind::Text, {left, top + lineHeight * i, width, lineHeight}, color);
        c.text.assign(lines[i]);
        c.fontSize = fontSize;
        c.origin = {left, top + lineHeight * i + font.Ascent(fontSize)};
    }
    scale_ = scale;
}

}  // namespace engine
