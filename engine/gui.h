// The immediate-mode GUI: controls drawn and handled by a component's OnGui, each pass.
//
// Each frame, after the widgets are drawn, the engine runs passes over every component with
// an OnGui: a layout pass, then one pass per input event of the frame (pointer down, up,
// move, a key, typed text), then a paint pass. A control is called the same way in every
// pass; what it returns comes from the pass's event (a button reports its click in the pass
// of the pointer release over it, a text field its new text in the pass of the key), and
// only the paint pass draws.
//
// Rectangles are in pixels from the top-left corner of the screen (engine/screen.h). Text is
// measured with the bundled font, so automatic layout gives the same widths with or without
// a window.
//
//     void Speedo::OnGui() {
//         engine::Gui::Box({10, 10, 70, 30}, fmt::format("MPH: {}", mph));
//         if (engine::Gui::Button({130, h - 40, 80, 30}, "Change")) Send();
//     }
#pragma once

#include <string>
#include <string_view>

#include "engine/screen.h"

namespace engine {

// How a control's text looks. A size of 0 is the skin's default size (kDefaultFontSize).
struct GuiStyle {
    static constexpr int kDefaultFontSize = 14;

    int fontSize = 0;  // pixels (the font's em height)
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color textColor{1, 1, 1, 1};
    Color background{0, 0, 0, 0};  // alpha 0: no background
    float padding = 0;             // pixels kept clear on every side of the text
    bool wordWrap = false;         // break lines at blanks to fit the rectangle's width

    // The size the text needs with this style: its width and line height plus padding.
    Vector2 CalcSize(std::string_view text) const;
    int EffectiveFontSize() const { return fontSize > 0 ? fontSize : kDefaultFontSize; }
};

// The styles the controls use unless given one. One skin is shared by every component for
// the whole run, so a change (a bigger button font) holds for every control drawn after it.
struct GuiSkin {
    GuiStyle label;
    GuiStyle box;
    GuiStyle button;
    GuiStyle toggle;
    GuiStyle textField;
};

namespace Gui {

// ----- the pass

enum class EventType {
    Layout,     // first pass of the frame: automatic layout measures the controls
    MouseDown,  // the primary pointer (mouse button 0, or the first finger down) went down
    MouseUp,    // ... and up
    MouseMove,  // ... moved
    KeyDown,    // a key went down (key), or text was typed (text)
    Repaint,    // last pass of the frame: controls draw
};
struct Event {
    EventType type = EventType::Repaint;
    Vector2 mousePosition;  // GUI pixels, top-left origin
    std::string key;        // KeyDown: key name ("backspace", "return", "a", ...)
    std::string text;       // KeyDown: typed characters (UTF-8), may be empty
};
// The event this pass handles.
const Event& currentEvent();

// The shared skin (see GuiSkin).
GuiSkin& skin();

// ----- scale
// The GUI grows with the screen: one GUI pixel is screen height / reference height screen
// pixels, never less than one (the game's content/gui.json sets the reference height; with
// none the GUI draws in screen pixels). Rectangles, font sizes and pointer positions in
// OnGui are GUI pixels, so a box at (10, 10, 70, 30) stays legible on a phone.
// Screen pixels per GUI pixel in this OnGui.
float scale();
// The screen in GUI pixels: what to place controls against (the screen's right edge is
// screenWidth(), not Screen::width()).
float screenWidth();
float screenHeight();
// For an OnGui that sizes its controls from Screen::width() / height() itself: from here to
// its end it draws in screen pixels. Call it first.
void UseScreenPixels();

// ----- controls at a fixed rectangle

// Text in a rectangle (skin().label unless given a style).
void Label(const Rect& r, std::string_view text);
void Label(const Rect& r, std::string_view text, const GuiStyle& style);
// A framed rectangle with text in its middle (skin().box).
void Box(const Rect& r, std::string_view text);
void Box(const Rect& r, std::string_view text, const GuiStyle& style);
// True in the pass of a pointer release over the button after a press on it (skin().button).
bool Button(const Rect& r, std::string_view text);
bool Button(const Rect& r, std::string_view text, const GuiStyle& style);
// A box that a click flips; returns the new state, so `on = Toggle(r, on, "Sound")`
// (skin().toggle).
bool Toggle(const Rect& r, bool value, std::string_view text);
bool Toggle(const Rect& r, bool value, std::string_view text, const GuiStyle& style);
// A one-line editable text. A click on it gives it the keyboard with the caret at the end
// (a click in it while edited moves the caret to the nearest character); typed text (UTF-8) goes in
// at the caret, "left", "right", "home" and "end" move it, "backspace" and "delete" remove the
// character before or after it, and "return", "enter", "escape" or a click elsewhere give the
// keyboard up. Control characters are not taken. While edited, the text starts at the left and
// scrolls to keep the caret in view. Returns the text as edited in this pass, so `name =
// TextField(r, name)` (skin().textField). `maxLength` is in characters; 0 is unlimited.
std::string TextField(const Rect& r, std::string_view text, int maxLength = 0);
std::string TextField(const Rect& r, std::string_view text, int maxLength, const GuiStyle& style);

}  // namespace Gui

// ----- automatic layout
// Controls placed one after the other from the top-left corner of the screen, top to
// bottom, or left to right inside a horizontal row; each is as big as its text needs with
// its style (GuiStyle::CalcSize). A row is as high as its tallest control. Each component's
// OnGui has its own layout, starting again at the top-left corner.

namespace GuiLayout {
// Pixels between two controls placed one after the other.
constexpr float kSpacing = 4;
void BeginHorizontal();
void EndHorizontal();
// Empty space: `pixels` along the current direction.
void Space(float pixels);
void Label(std::string_view text);
void Label(std::string_view text, const GuiStyle& style);
void Box(std::string_view text);
bool Button(std::string_view text);
bool Button(std::string_view text, const GuiStyle& style);
bool Toggle(bool value, std::string_view text);
std::string TextField(std::string_view text, int maxLength = 0);
// The rectangle of the last control placed by automatic layout (GUI pixels).
Rect lastRect();
}  // namespace GuiLayout

}  // namespace engine
