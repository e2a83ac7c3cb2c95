// The immediate-mode GUI: the passes of a frame, the controls and automatic layout.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "platform/core/draw_list.h"
#include "platform/core/font.h"
#include "platform/core/gui_context.h"
#include "platform/core/world.h"

namespace engine {

namespace {
using GuiLayout::kSpacing;

GuiStyle Style(TextAnchor alignment, Color background, float padding) {
    GuiStyle s;
    s.alignment = alignment;
    s.background = background;
    s.padding = padding;
    return s;
}

Color Shade(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

// Sizes stop at zero: a rectangle 6 wide inset by 4 gets width 0, not -2.
Rect Inset(const Rect& r, float by) {
    return {r.x + by, r.y + by, std::max(0.0f, r.width - 2 * by),
            std::max(0.0f, r.height - 2 * by)};
}
}  // namespace

// ------------------------------------------------------------------ styles

Vector2 GuiStyle::CalcSize(std::string_view text) const {
    // A `maxWidth` of 0 splits at line breaks alone, so the size is that of unwrapped text even
    // when the style wraps. Empty text still counts as one line, which gives an empty control its
    // height. Two lines with padding 4 are two line heights plus 8 high.
    const Font& font = Font::Default();
    float size = static_cast<float>(EffectiveFontSize());
    float width = 0;
    std::vector<std::string> lines = font.Lines(text, size, 0);
    for (const std::string& line : lines)
        width = std::max(width, font.Width(line, size));
    return {width + 2 * padding, font.LineHeight(size) * lines.size() + 2 * padding};
}

GuiContext::GuiContext() {
    // These are the styles used by the overloads that take none. The label and the toggle have a
    // fully transparent background.
    skin_.label = Style(TextAnchor::UpperLeft, {0, 0, 0, 0}, 2);
    skin_.box = Style(TextAnchor::UpperCenter, {0.1f, 0.1f, 0.1f, 0.7f}, 4);
    skin_.button = Style(TextAnchor::MiddleCenter, {0.25f, 0.25f, 0.25f, 0.9f}, 4);
    skin_.toggle = Style(TextAnchor::MiddleLeft, {0, 0, 0, 0}, 2);
    skin_.textField = Style(TextAnchor::MiddleLeft, {0.05f, 0.05f, 0.05f, 0.9f}, 3);
}

// ------------------------------------------------------------------ passes

void GuiContext::RunPasses(World& world, const std::vector<InputEvent>& events, DrawList& list,
                           float screenHeight) {
    list_ = &list;
    // The scale follows the screen height but never shrinks the GUI: with a reference height of
    // 720, a 1440 pixel screen gives 2, and a 360 pixel screen gives 1 rather than 0.5. A
    // reference height of 0 turns scaling off.
    frameScale_ = referenceHeight_ > 0 ? std::max(1.0f, screenHeight / referenceHeight_) : 1.0f;
    // The same OnGui code runs once for Layout, once per translated input event and once for
    // Repaint. Events get passes of their own so that a press and a release arriving in one frame
    // are both seen, in order.
    event_ = {Gui::EventType::Layout, pointer_, "", ""};
    RunPass(world);
    for (const InputEvent& in : events) {
        Gui::Event e;
        // Key and text events carry no pointer position of their own, so they start with the last
        // known one.
        e.mousePosition = pointer_;
        if (!Translate(in, screenHeight, e)) continue;
        // `pointer_` stays in unscaled screen pixels. It is stored before the event is moved away,
        // and the passes after this one start from it.
        pointer_ = e.mousePosition;
        event_ = std::move(e);
        RunPass(world);
    }
    event_ = {Gui::EventType::Repaint, pointer_, "", ""};
    // Records are reused from the start instead of being cleared, so their strings keep their
    // storage from frame to frame. Just the first `paintedCount_` entries belong to this frame.
    paintedCount_ = 0;
    RunPass(world);
    list_->SetScale(1);
    // The list is borrowed from the caller for the length of this call, so the pointer is dropped
    // here.
    list_ = nullptr;
}

void GuiContext::ApplyScale(float scale) {
    scale_ = scale;
    // The position is worked out from the raw `eventPosition_`, not from the value already in the
    // event, so repeated calls do not add up. A pointer at (200, 100) reads as (100, 50) at scale
    // 2, and as (200, 100) again once the scale is 1.
    event_.mousePosition = eventPosition_ * (1 / scale);
    if (list_) list_->SetScale(event_.type == Gui::EventType::Repaint ? scale : 1);
}

void GuiContext::UseScreenPixels() {
    // This lasts until the current component's OnGui ends, because BeginComponent sets the frame's
    // scale again for the next one.
    ApplyScale(1);
}

void GuiContext::Record(const char* control, const Rect& r, std::string_view text, bool value) {
    // Recording in Repaint alone gives one record per control and frame, however many input passes
    // ran. Without an owner there is no component to file it under.
    if (event_.type != Gui::EventType::Repaint || !owner_) return;
    if (paintedCount_ == painted_.size()) painted_.emplace_back();
    GuiRecord& g = painted_[paintedCount_++];
    g.owner = owner_;
    g.control = control;
    g.text.assign(text);
    g.rect = r;
    g.value = value;
}

bool GuiContext::Translate(const InputEvent& in, float screenHeight, Gui::Event& out) {
    // Input positions are flipped vertically here, so the controls can compare them directly with
    // their rectangles.
    Vector2 at = Screen::FlipY(in.position, screenHeight);
    switch (in.kind) {
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerUp:
            // Other mouse buttons get no pass at all, so they cannot press a control or take the
            // keyboard from a text field.
            if (in.button != 0) return false;
            out.type = in.kind == InputEvent::Kind::PointerDown ? Gui::EventType::MouseDown
                                                                : Gui::EventType::MouseUp;
            out.mousePosition = at;
            return true;
        case InputEvent::Kind::PointerMove:
            out.type = Gui::EventType::MouseMove;
            out.mousePosition = at;
            return true;
        case InputEvent::Kind::Touch:
            out.mousePosition = at;
            return TranslateTouch(in, out);
        case InputEvent::Kind::KeyDown:
            out.type = Gui::EventType::KeyDown;
            out.key = in.key;
            return true;
        case InputEvent::Kind::Text:
            // Typed text also arrives as KeyDown, with `text` set and `key` left empty, so a text
            // field handles both kinds in one branch.
            out.type = Gui::EventType::KeyDown;
            out.text = in.text;
            return true;
        case InputEvent::Kind::KeyUp:
            break;
    }
    return false;
}

// The first finger down acts as the primary pointer until it lifts, so GUI buttons work on
// a touch screen. A device that sends a mouse click as a touch too gives two presses and
// two releases: the first release clicks and frees the control, the second finds nothing.
bool GuiContext::TranslateTouch(const InputEvent& in, Gui::Event& out) {
    // A negative `primaryFinger_` means no finger is in charge. While one is, other fingers are
    // ignored, and one that is already down does not take over when the first lifts: a new Began
    // is needed.
    if (in.phase == TouchPhase::Began && primaryFinger_ < 0) primaryFinger_ = in.button;
    if (in.button != primaryFinger_) return false;
    switch (in.phase) {
        case TouchPhase::Began:
            out.type = Gui::EventType::MouseDown;
            return true;
        case TouchPhase::Moved:
        // A resting finger still counts as a move, so it gets a pass like a moving one.
        case TouchPhase::Stationary:
            out.type = Gui::EventType::MouseMove;
            return true;
        case TouchPhase::Ended:
            primaryFinger_ = -1;
            out.type = Gui::EventType::MouseUp;
            return true;
        case TouchPhase::Cancelled:
            primaryFinger_ = -1;
            // Clearing the active control here replaces a MouseUp pass, which would count as a
            // click if the finger were still over the button.
            active_ = {};  // nothing clicks
            return false;
    }
    return false;
}

void GuiContext::RunPass(World& world) {
    // The mark is cleared once per pass, not per component, so a press taken by one component is
    // not taken again by a later one.
    used_ = false;
    eventPosition_ = event_.mousePosition;
    world.RunGui([this, &world](Component& c) {
        // The set-up and clean-up stay outside the guarded call, so each component starts from a
        // fresh state whatever the one before it left behind.
        BeginComponent(c);
        world.Guard(c, [&c] { c.OnGui(); });
        EndComponent(c);
    });
}

void GuiContext::BeginComponent(const Component& c) {
    owner_ = &c;
    nextIndex_ = 0;
    // A single vertical group replaces whatever was there, so a row left open by another component
    // cannot shift this one's layout.
    groups_.assign(1, Group{});
    last_ = {};
    ApplyScale(frameScale_);
}

void GuiContext::EndComponent(const Component& c) {
    ENGINE_ASSERT(groups_.size() == 1, "a GuiLayout::BeginHorizontal has no EndHorizontal");
    (void)c;
    owner_ = nullptr;
    // Puts the event's position back in screen pixels between components.
    ApplyScale(1);
}

ControlId GuiContext::NextId() {
    // An id is the component plus the order of the call, and numbering restarts with each
    // component in each pass. A component must therefore make the same id-taking calls in the same
    // order from press to release, or the release reaches another control. Labels and boxes take
    // no id, so they can come and go.
    return {owner_, nextIndex_++};
}

// ------------------------------------------------------------------ automatic layout

Rect GuiContext::Place(Vector2 size) {
    ENGINE_ASSERT(!groups_.empty(), "automatic layout outside OnGui");
    // The innermost group decides the direction. The cursor moves along it, and `extent` keeps the
    // largest size across it: the height of a row, the width of a column.
    Group& g = groups_.back();
    last_ = {g.cursor.x, g.cursor.y, size.x, size.y};
    if (g.horizontal) {
        g.cursor.x += size.x + kSpacing;
        g.extent = std::max(g.extent, size.y);
    } else {
        g.cursor.y += size.y + kSpacing;
        g.extent = std::max(g.extent, size.x);
    }
    g.empty = false;
    return last_;
}

void GuiContext::BeginRow() {
    ENGINE_ASSERT(!groups_.empty(), "automatic layout outside OnGui");
    // The row starts at the parent's cursor, which stays put until EndRow places the finished row.
    Vector2 at = groups_.back().cursor;
    groups_.push_back({true, at, at, 0, true});
}

void GuiContext::EndRow() {
    ENGINE_ASSERT(groups_.size() > 1, "GuiLayout::EndHorizontal without BeginHorizontal");
    Group row = groups_.back();
    groups_.pop_back();
    // Each placed control leaves spacing after it, so the last one is taken off: controls 50 and
    // 30 wide move the cursor by 80 plus two spacings, and the row is 80 plus one. A row with no
    // controls has width 0, even if Space was called in it.
    float width = row.empty ? 0 : row.cursor.x - row.origin.x - kSpacing;
    // The row is popped first, so this places it in its parent as if it were one control, as wide
    // as its contents and as high as the tallest of them. That also makes nested rows work.
    Rect whole = Place({width, row.extent});
    last_ = whole;
}

void GuiContext::Space(float pixels) {
    // Moves the cursor without adding the usual spacing and without marking the group as filled.
    Group& g = groups_.back();
    (g.horizontal ? g.cursor.x : g.cursor.y) += pixels;
}

// ------------------------------------------------------------------ controls

namespace {

GuiContext& G() {
    return CurrentGui();
}

void PaintText(const Rect& r, std::string_view text, const GuiStyle& style, Color color) {
    if (DrawList* list = G().drawList())
        list->AddText(Inset(r, style.padding), text, static_cast<float>(style.EffectiveFontSize()),
                      color, style.alignment, style.wordWrap);
}

void PaintBackground(const Rect& r, Color c) {
    if (DrawList* list = G().drawList()) list->AddRect(r, c);
}

// The press-and-release rule of buttons and toggles: true in the pass of the release over
// `r` of a press that began over it.
bool Clicked(const Rect& r, ControlId id) {
    GuiContext& g = G();
    const Gui::Event& e = g.event();
    // A press goes to the first control called that contains it, since `used` hides it from the
    // rest. Where controls overlap, the earlier call wins, although the later one is painted on
    // top.
    if (e.type == Gui::EventType::MouseDown && !g.used() && r.Contains(e.mousePosition)) {
        g.SetActive(id);
        g.Use();
    } else if (e.type == Gui::EventType::MouseUp && g.active() == id) {
        // The release frees the control wherever it happens, so letting go outside cancels the
        // click. Dragging off and back before letting go still clicks.
        g.SetActive({});
        g.Use();
        return r.Contains(e.mousePosition);
    }
    return false;
}

// The background of a pressable control: darker while pressed, lighter under the pointer.
Color PressShade(const Rect& r, ControlId id, Color c) {
    // Pressed comes before hovered, so a held button stays dark under the pointer. A grey of 0.25
    // becomes 0.175 when pressed and 0.325 when hovered.
    if (G().active() == id) return Shade(c, 0.7f);
    if (r.Contains(G().pointer())) return Shade(c, 1.3f);
    return c;
}

// UTF-8 characters in `s`.
size_t Characters(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n)
        NextCodepoint(s, i);
    return n;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character `at` is in (or the end).
size_t ClampToCharacter(std::string_view s, size_t at) {
    at = std::min(at, s.size());
    // In a two-byte character at offset 0, an offset of 1 steps back to 0. An offset at the very
    // end is left alone.
    while (at > 0 && at < s.size() && IsContinuation(s[at]))
        --at;
    return at;
}

size_t PreviousCharacter(std::string_view s, size_t at) {
    if (at == 0) return 0;
    // Steps back at least one byte, then on over continuation bytes: from the end of a text
    // closing with a two-byte character it moves by 2.
    do
        --at;
    while (at > 0 && IsContinuation(s[at]));
    return at;
}

size_t NextCharacter(std::string_view s, size_t at) {
    if (at >= s.size()) return s.size();
    // The decoder moves on by at least one byte even when the text is broken, so the caret cannot
    // get stuck.
    NextCodepoint(s, at);
    return at;
}

// The same row, at the left: text being edited starts at the left edge, where the caret
// and the scrolling count from.
TextAnchor LeftOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight:
            return TextAnchor::UpperLeft;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight:
            return TextAnchor::LowerLeft;
        default:
            return TextAnchor::MiddleLeft;
    }
}

// One key or one piece of typed text applied to `text` at `cursor` (a byte offset on a
// character boundary): typed characters go in at the cursor while the text holds fewer
// than `maxLength` (0: no limit), the arrows, home and end move it, backspace and delete
// take the character before or after it.
void Edit(std::string& text, size_t& cursor, const Gui::Event& e, int maxLength) {
    // The caller passes the text afresh in each pass and may have shortened it, so the old offset
    // may lie past the end or inside a character.
    cursor = ClampToCharacter(text, cursor);
    if (e.key == "backspace" && cursor > 0) {
        // Backspace takes a whole character: with "a" and a two-byte letter and the cursor at 3,
        // `from` is 1, two bytes go and the cursor becomes 1.
        size_t from = PreviousCharacter(text, cursor);
        text.erase(from, cursor - from);
        cursor = from;
    } else if (e.key == "delete" && cursor < text.size()) {
        text.erase(cursor, NextCharacter(text, cursor) - cursor);
    } else if (e.key == "left") {
        cursor = PreviousCharacter(text, cursor);
    } else if (e.key == "right") {
        cursor = NextCharacter(text, cursor);
    } else if (e.key == "home") {
        cursor = 0;
    } else if (e.key == "end") {
        cursor = text.size();
    }
    // What is typed goes in at once: one character at a time would move the text after the
    // caret once per character.
    size_t count = Characters(text);
    std::string typed;
    for (size_t i = 0; i < e.text.size();) {
        size_t start = i;
        char32_t c = NextCodepoint(e.text, i);
        // The limit counts characters, not bytes. With a limit of 5 and 4 characters present,
        // pasting three more keeps the first and drops the rest.
        if (maxLength > 0 && count >= static_cast<size_t>(maxLength)) break;
        if (c < 0x20 || c == 0x7F || c == 0xFFFD) continue;  // controls and broken bytes
        typed.append(e.text, start, i - start);
        ++count;
    }
    text.insert(cursor, typed);
    // The caret ends up after what was typed. For a plain key such as an arrow, `typed` is empty
    // and nothing moves here.
    cursor += typed.size();
}

}  // namespace

namespace Gui {

const Event& currentEvent() {
    return G().event();
}

// Returns the context's own skin, so a change lasts beyond this call and affects later controls
// drawn without a style.
GuiSkin& skin() {
    return G().skin();
}

float scale() {
    return G().scale();
}
float screenWidth() {
    // The width in the units that controls are placed in: 1920 pixels at scale 2 are 960, and 1920
    // again after UseScreenPixels.
    return static_cast<float>(Screen::width()) / G().scale();
}
float screenHeight() {
    return static_cast<float>(Screen::height()) / G().scale();
}
void UseScreenPixels() {
    G().UseScreenPixels();
}

void Label(const Rect& r, std::string_view text) {
    Label(r, text, skin().label);
}
void Label(const Rect& r, std::string_view text, const GuiStyle& style) {
    G().Record("label", r, text);
    PaintBackground(r, style.background);
    PaintText(r, text, style, style.textColor);
}

void Box(const Rect& r, std::string_view text) {
    Box(r, text, skin().box);
}
void Box(const Rect& r, std::string_view text, const GuiStyle& style) {
    G().Record("box", r, text);
    PaintBackground(r, style.background);
    PaintText(r, text, style, style.textColor);
}

bool Button(const Rect& r, std::string_view text) {
    return Button(r, text, skin().button);
}
bool Button(const Rect& r, std::string_view text, const GuiStyle& style) {
    // The id is taken in every pass, whatever the event, to keep the numbering of later controls
    // steady.
    ControlId id = G().NextId();
    bool clicked = Clicked(r, id);
    G().Record("button", r, text);
    PaintBackground(r, PressShade(r, id, style.background));
    PaintText(r, text, style, style.textColor);
    return clicked;
}

bool Toggle(const Rect& r, bool value, std::string_view text) {
    return Toggle(r, value, text, skin().toggle);
}
bool Toggle(const Rect& r, bool value, std::string_view text, const GuiStyle& style) {
    ControlId id = G().NextId();
    // The flip comes before recording and painting, and the caller must store the returned value:
    // the toggle itself remembers nothing between passes.
    if (Clicked(r, id)) value = !value;
    G().Record("toggle", r, text, value);
    // A square box at the left end, checked when on; the caption after it.
    float side = std::min(r.height, static_cast<float>(style.EffectiveFontSize()) + 2);
    Rect box{r.x, r.y + (r.height - side) / 2, side, side};
    PaintBackground(r, style.background);
    PaintBackground(box, PressShade(r, id, {0.25f, 0.25f, 0.25f, 0.9f}));
    // The mark is the box inset by a quarter of its side: a 16 pixel box gets an 8 pixel square in
    // its middle.
    if (value) PaintBackground(Inset(box, side * 0.25f), style.textColor);
    PaintText({r.x + side + kSpacing, r.y, std::max(0.0f, r.width - side - kSpacing), r.height},
              text, style, style.textColor);
    return value;
}

std::string TextField(const Rect& r, std::string_view text, int maxLength) {
    return TextField(r, text, maxLength, skin().textField);
}
std::string TextField(const Rect& r, std::string_view text, int maxLength, const GuiStyle& style) {
    GuiContext& g = G();
    ControlId id = g.NextId();
    // Works on a copy that is returned. The caller has to pass it back in the next pass, or the
    // typing is lost.
    std::string edited(text);
    const Event& e = g.event();
    float size = static_cast<float>(style.EffectiveFontSize());
    Rect inner = Inset(r, style.padding);
    if (e.type == EventType::MouseDown) {
        // A press that misses the field, or that an earlier control has taken, falls to the branch
        // below and ends the editing.
        if (!g.used() && r.Contains(e.mousePosition)) {
            // Taking the keyboard puts the caret at the end, ready to add to the text; a
            // click in the field being edited puts it where the click is.
            g.SetCursor(g.keyboard() == id
                            ? Font::Default().CaretAt(edited, size,
                                                      e.mousePosition.x - inner.x + g.textScroll())
                            : edited.size());
            g.SetKeyboard(id);
            g.Use();
        } else if (g.keyboard() == id) {
            g.SetKeyboard({});  // a click elsewhere gives the keyboard up
        }
    } else if (e.type == EventType::KeyDown && g.keyboard() == id && !g.used()) {
        // The context holds one caret and one scroll offset, shared by the text fields, which is
        // enough because a single field has the keyboard at a time.
        Edit(edited, g.cursor(), e, maxLength);
        // These keys end the editing but undo nothing: escape keeps the text typed so far.
        if (e.key == "return" || e.key == "escape" || e.key == "enter") g.SetKeyboard({});
        g.Use();
    }
    g.Record("textField", r, edited);
    PaintBackground(r, style.background);
    // Tested after the event was handled, so a field that has just lost the keyboard is painted
    // plainly in the same pass.
    if (g.keyboard() != id) {
        PaintText(r, edited, style, style.textColor);
        return edited;
    }
    // Being edited: the caret, and the text scrolled so the caret stays inside the field.
    size_t& cursor = g.cursor();
    cursor = ClampToCharacter(edited, cursor);
    float caret = Font::Default().Width(std::string_view(edited).substr(0, cursor), size);
    // Keeps the old scroll while the caret is visible and otherwise moves it just enough. In a
    // field 100 wide with the caret at 150, a scroll of 0 becomes 52, which leaves 2 pixels for
    // the caret. Moving back to 30 lowers it to 30, with the caret at the left edge.
    float scroll = std::clamp(g.textScroll(), std::max(0.0f, caret - inner.width + 2), caret);
    g.SetTextScroll(scroll);
    g.SetKeyboardRect(r);
    if (DrawList* list = g.drawList()) {
        // Scrolled text starts left of the field, so it is clipped to the inner rectangle. The
        // matching PopClip must follow, or later controls would be clipped as well.
        list->PushClip(inner);
        Rect shifted{inner.x - scroll, inner.y, inner.width + scroll + caret + size, inner.height};
        list->AddText(shifted, edited, size, style.textColor, LeftOf(style.alignment));
        float lineHeight = Font::Default().LineHeight(size);
        list->AddRect(
            {inner.x - scroll + caret, inner.y + (inner.height - lineHeight) / 2, 1.5f, lineHeight},
            style.textColor);
        list->PopClip();
    }
    return edited;
}

}  // namespace Gui

// ------------------------------------------------------------------ automatic layout

namespace GuiLayout {

void BeginHorizontal() {
    G().BeginRow();
}
void EndHorizontal() {
    G().EndRow();
}
void Space(float pixels) {
    G().Space(pixels);
}
void Label(std::string_view text) {
    Label(text, Gui::skin().label);
}
void Label(std::string_view text, const GuiStyle& style) {
    // The place is worked out from the text in each pass, so text that changes between passes also
    // moves the controls after it.
    Gui::Label(G().Place(style.CalcSize(text)), text, style);
}
void Box(std::string_view text) {
    const GuiStyle& style = Gui::skin().box;
    Gui::Box(G().Place(style.CalcSize(text)), text, style);
}
bool Button(std::string_view text) {
    return Button(text, Gui::skin().button);
}
bool Button(std::string_view text, const GuiStyle& style) {
    return Gui::Button(G().Place(style.CalcSize(text)), text, style);
}
bool Toggle(bool value, std::string_view text) {
    const GuiStyle& style = Gui::skin().toggle;
    Vector2 size = style.CalcSize(text);
    // Matches the largest box Gui::Toggle draws plus the gap after it, so the caption keeps its
    // full measured width.
    size.x += static_cast<float>(style.EffectiveFontSize()) + 2 + kSpacing;  // the box
    return Gui::Toggle(G().Place(size), value, text, style);
}
std::string TextField(std::string_view text, int maxLength) {
    const GuiStyle& style = Gui::skin().textField;
    Vector2 size = style.CalcSize(text);
    size.x = std::max(size.x, 100.0f);  // room to type into an empty field
    // The place is sized from the text passed in, so a character typed in this pass widens the
    // field when the caller passes the new text back.
    return Gui::TextField(G().Place(size), text, maxLength, style);
}
Rect lastRect() {
    return G().lastRect();
}

}  // namespace GuiLayout

}  // namespace engine
