// The user interface of the running engine: pointer, touches and navigation reaching the
// widgets (step 1 of the frame), and the frame's draw list of widgets and immediate-mode GUI
// (step 8). The renderer reads drawList() in Subsystem::RenderUi.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "engine/ui.h"
#include "platform/core/draw_list.h"
#include "platform/core/gui_context.h"

namespace engine {

class Engine;

class UiSystem {
  public:
    explicit UiSystem(Engine& engine) : engine_(engine) {}

    // Step 1, after the input state is read: pointer and touch events reach the widgets
    // under them, then keyboard / gamepad navigation moves the event system's selection.
    void HandleInput();
    // Step 8: the widgets in drawing order, then the GUI passes, into drawList().
    void Draw();

    const DrawList& drawList() const { return drawList_; }
    GuiContext& gui() { return gui_; }

    // Shown widgets in drawing order: canvases by sort order (ties in scene order), open
    // dropdowns last, so they lie on top.
    std::vector<Widget*> Ordered() const;
    // The topmost shown widget that stops the pointer at a screen point (bottom-left
    // origin), or nullptr.
    Widget* Hit(Vector2 screenPoint) const;
    // The middle of `object`'s widgets on screen, when it has a shown one (scripted clicks).
    std::optional<Vector2> Locate(const SceneObject& object) const;

  private:
    struct OrderKey {
        bool dropdown;
        int sortOrder;
        int index;
        Widget* widget;
    };
    // Ordered() into `out`, with buffers kept between frames.
    void Order(std::vector<Widget*>& out) const;
    struct Pointer {
        Ref<Selectable> hover, pressed;
        Vector2 position;
    };
    void MovePointer(int id, Vector2 position);
    void Press(int id, Vector2 position);
    void Release(int id, Vector2 position, bool click);
    void Leave(int id);
    void HandlePointers();
    void HandleTouch(const InputEvent& e);
    void Navigate();
    std::optional<MoveDirection> NavigationMove();

    Engine& engine_;
    DrawList drawList_;
    GuiContext gui_;
    std::map<int, Pointer> pointers_;  // -1 the mouse, else finger ids
    Vector2 lastAxes_;                 // "Horizontal", "Vertical" raw, last frame
    mutable std::vector<OrderKey> orderKeys_;
    mutable std::vector<Widget*> hitOrder_, drawOrder_;
};

}  // namespace engine
