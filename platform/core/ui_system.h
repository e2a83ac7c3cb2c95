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

    // A short fade over everything after each single scene load, so no frame of the change
    // is blank and a scene that shows for one frame (the loading screen) is no flicker: the
    // picture the screen last showed stays over the new scene's first frame and fades out
    // over `seconds` of real time (a renderer that keeps no such picture fades from `color`).
    // 0 seconds (the default) fades nothing.
    void SetSceneFade(float seconds, Color color) { fadeSeconds_ = seconds, fadeColor_ = color; }
    // Step 2: a single load has replaced the open scenes. Whether a fade covers the change.
    bool SceneChanged() {
        fadeLeft_ = fadeSeconds_;
        return fadeSeconds_ > 0;
    }

    // Enabled canvases (Canvas::OnEnable / OnDisable), and the modal one up now: shown,
    // `modal` set, the highest sort order of those.
    void Enroll(Canvas& canvas, bool enabled);
    Canvas* Modal() const;
    // Whether game code's input queries answer nothing: a modal canvas is up, or was when
    // this frame's input came (a tap or back key that closed it is spent on it).
    bool inputTaken() const { return takenThisFrame_ || Modal(); }

    // Shown widgets in drawing order: canvases by sort order (ties in scene order), open
    // dropdowns after them, the modal canvas's widgets last, so they lie on top.
    std::vector<Widget*> Ordered() const;
    // The topmost shown widget that stops the pointer at a screen point (bottom-left
    // origin), or nullptr.
    Widget* Hit(Vector2 screenPoint) const;
    // The middle of `object`'s widgets on screen, when it has a shown one (scripted clicks).
    std::optional<Vector2> Locate(const SceneObject& object) const;

  private:
    struct OrderKey {
        bool modal;  // under the modal canvas
        bool dropdown;
        int sortOrder;
        int index;
        Widget* widget;
    };
    // Ordered() into `out`, with buffers kept between frames; returns where the modal
    // canvas's widgets begin in it (its size when none is up).
    size_t Order(std::vector<Widget*>& out) const;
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
    float fadeSeconds_ = 0, fadeLeft_ = 0;
    Color fadeColor_{0, 0, 0, 1};
    std::vector<Ref<Canvas>> canvases_;
    bool takenThisFrame_ = false;
    std::map<int, Pointer> pointers_;  // -1 the mouse, else finger ids
    Vector2 lastAxes_;                 // "Horizontal", "Vertical" raw, last frame
    mutable std::vector<OrderKey> orderKeys_;
    mutable std::vector<Widget*> hitOrder_, drawOrder_;
};

}  // namespace engine
