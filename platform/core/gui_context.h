// The state behind engine/gui.h: the shared skin, the event of the pass, which control holds
// the pointer or the keyboard, and each component's automatic layout.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/gui.h"
#include "engine/ref.h"
#include "platform/core/input_state.h"

namespace engine {

class Component;
class DrawList;
class World;

// A control: the component whose OnGui drew it and its place among that component's
// controls in the pass. Stable from pass to pass as long as OnGui draws the same controls.
struct ControlId {
    const Component* owner = nullptr;
    int index = 0;
    bool operator==(const ControlId&) const = default;
};

// A control the last paint pass drew, as the player sees it (the runner's dump shows them).
struct GuiRecord {
    Ref<const Component> owner;  // null once the component is gone
    const char* control = "";    // "label", "box", "button", "toggle" or "textField"
    std::string text;
    Rect rect;
    bool value = false;  // a toggle's state
};

class GuiContext {
  public:
    GuiContext();

    // Step 8: the layout pass, one pass per event of `events`, then the paint pass, which
    // draws into `list`. `screenHeight` turns pointer positions into GUI space.
    void RunPasses(World& world, const std::vector<InputEvent>& events, DrawList& list,
                   float screenHeight);

    GuiSkin& skin() { return skin_; }
    const Gui::Event& event() const { return event_; }

    // ----- scale: one GUI pixel is screenHeight / referenceHeight screen pixels (never less
    // than one); a reference height of 0 (the default) draws the GUI in screen pixels.
    void SetReferenceHeight(float pixels) { referenceHeight_ = pixels; }
    float referenceHeight() const { return referenceHeight_; }
    // Screen pixels per GUI pixel in the OnGui running now, and this frame's for every
    // component that does not draw in screen pixels.
    float scale() const { return scale_; }
    float frameScale() const { return frameScale_; }
    // The present component draws in screen pixels from here on.
    void UseScreenPixels();
    // Only during the paint pass.
    DrawList* drawList() const { return event_.type == Gui::EventType::Repaint ? list_ : nullptr; }
    // The pointer in GUI space, as of the last pointer event.
    Vector2 pointer() const { return pointer_ * (1 / scale_); }
    // The controls of the last paint pass, in drawing order.
    std::span<const GuiRecord> painted() const { return {painted_.data(), paintedCount_}; }
    // In the paint pass: notes a control drawn (the records keep their buffers from frame
    // to frame, so a steady GUI costs no allocation).
    void Record(const char* control, const Rect& r, std::string_view text, bool value = false);

    // ----- for the controls
    ControlId NextId();
    bool used() const { return used_; }
    void Use() { used_ = true; }
    ControlId active() const { return active_; }  // pressed, until the pointer is released
    void SetActive(ControlId id) { active_ = id; }
    ControlId keyboard() const { return keyboard_; }  // the text field being edited
    // A text field is being edited: the windowed game shows the on-screen keyboard and
    // turns on text input.
    bool wantsKeyboard() const { return keyboard_.owner != nullptr; }
    void SetKeyboard(ControlId id) {
        if (!(id == keyboard_)) textScroll_ = 0;
        keyboard_ = id;
    }
    // The text field being edited: where its caret is (a byte offset into its text), how far
    // its text is scrolled left (GUI pixels), and its rectangle in the last paint pass (screen
    // pixels, for the on-screen keyboard and input methods).
    size_t& cursor() { return cursor_; }
    void SetCursor(size_t at) { cursor_ = at; }
    float textScroll() const { return textScroll_; }
    void SetTextScroll(float pixels) { textScroll_ = pixels; }
    Rect keyboardRect() const { return keyboardRect_; }
    void SetKeyboardRect(const Rect& r) {
        keyboardRect_ = {r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_};
    }

    // ----- automatic layout of the component in its OnGui
    Rect Place(Vector2 size);
    void BeginRow();
    void EndRow();
    void Space(float pixels);
    Rect lastRect() const { return last_; }

  private:
    struct Group {
        bool horizontal = false;
        Vector2 origin, cursor;
        float extent = 0;  // a row's height, a column's width
        bool empty = true;
    };
    void RunPass(World& world);
    // The GUI event an input event makes (false: none).
    bool Translate(const InputEvent& in, float screenHeight, Gui::Event& out);
    bool TranslateTouch(const InputEvent& in, Gui::Event& out);
    void BeginComponent(const Component& c);
    void EndComponent(const Component& c);
    // The pass's event as the present component sees it, at its scale.
    void ApplyScale(float scale);

    GuiSkin skin_;
    Gui::Event event_;
    Vector2 eventPosition_;  // the event's pointer, screen pixels (top-left origin)
    DrawList* list_ = nullptr;
    Vector2 pointer_;  // screen pixels
    float referenceHeight_ = 0;
    float frameScale_ = 1, scale_ = 1;
    bool used_ = false;
    const Component* owner_ = nullptr;
    int nextIndex_ = 0;
    ControlId active_, keyboard_;
    size_t cursor_ = 0;
    float textScroll_ = 0;
    Rect keyboardRect_;
    int primaryFinger_ = -1;  // the finger that acts as the pointer, -1: none
    std::vector<Group> groups_;
    Rect last_;
    std::vector<GuiRecord> painted_;
    size_t paintedCount_ = 0;
};

// The GUI state of the running engine.
GuiContext& CurrentGui();

}  // namespace engine
