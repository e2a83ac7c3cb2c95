// Pointer, touches and navigation reaching the widgets, and the frame's draw list.
#include "platform/core/ui_system.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/time.h"
#include "platform/core/engine.h"

namespace engine {

GuiContext& CurrentGui() {
    return Engine::current().ui().gui();
}

namespace detail {
void EnrollCanvas(Canvas& canvas, bool enabled) {
    if (Engine::exists()) Engine::current().ui().Enroll(canvas, enabled);
}
}  // namespace detail

Canvas* ModalCanvas() {
    return Engine::current().ui().Modal();
}

void UiSystem::Enroll(Canvas& canvas, bool enabled) {
    std::erase_if(canvases_, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
    if (enabled) canvases_.emplace_back(&canvas);
}

Canvas* UiSystem::Modal() const {
    Canvas* top = nullptr;
    for (const Ref<Canvas>& c : canvases_)
        if (Canvas* canvas = c.get(); canvas && canvas->modal && canvas->isActiveAndEnabled() &&
                                      (!top || canvas->sortOrder > top->sortOrder))
            top = canvas;
    return top;
}

namespace {

bool IsOpenDropdown(const Widget* w) {
    auto* d = dynamic_cast<const Dropdown*>(w);
    return d && d->expanded();
}

// The live widgets, kept between frames: walked again only when the live set has changed
// (FindObjectsOfType hands out a fresh copy each time, and the widgets are ordered every
// frame).
const std::vector<Widget*>& LiveWidgets() {
    static uint64_t answered = ~uint64_t{0};
    static std::vector<Widget*> widgets;
    if (uint64_t now = detail::LiveGeneration(); now != answered) {
        widgets.clear();
        for (Component* c : AllComponents())
            if (detail::IsA<Widget>(*c)) widgets.push_back(dynamic_cast<Widget*>(c));
        answered = now;
    }
    return widgets;
}

// The selectable that a hit widget belongs to: on its object or an ancestor (a button's
// caption or background image passes the pointer on to the button).
Selectable* Receiver(Widget* hit) {
    if (!hit) return nullptr;
    Selectable* s = hit->object().GetComponentInParent<Selectable>();
    return s && s->shown() ? s : nullptr;
}
}  // namespace

std::vector<Widget*> UiSystem::Ordered() const {
    std::vector<Widget*> out;
    Order(out);
    return out;
}

size_t UiSystem::Order(std::vector<Widget*>& out) const {
    // Sort keys: the modal canvas's widgets after everything, then open dropdowns, then the
    // canvas order, then scene order (the position in the scene's list, so a plain sort
    // keeps ties as they stand).
    const Canvas* modal = Modal();
    orderKeys_.clear();
    size_t modalCount = 0;
    for (Widget* w : LiveWidgets())
        if (w->shown()) {
            const Canvas* c = w->object().GetComponentInParent<Canvas>();
            const bool inModal = modal && c == modal;
            modalCount += inModal;
            orderKeys_.push_back({inModal, IsOpenDropdown(w), c ? c->sortOrder : 0,
                                  static_cast<int>(orderKeys_.size()), w});
        }
    std::sort(orderKeys_.begin(), orderKeys_.end(), [](const OrderKey& a, const OrderKey& b) {
        return std::tie(a.modal, a.dropdown, a.sortOrder, a.index) <
               std::tie(b.modal, b.dropdown, b.sortOrder, b.index);
    });
    out.clear();
    for (const OrderKey& k : orderKeys_)
        out.push_back(k.widget);
    return out.size() - modalCount;
}

Widget* UiSystem::Hit(Vector2 screenPoint) const {
    std::vector<Widget*>& all = hitOrder_;
    // With a modal canvas up only its widgets can be hit.
    const size_t first = Order(all);
    const size_t lowest = Modal() ? first : 0;
    for (size_t i = all.size(); i-- > lowest;)
        if (all[i]->raycastTarget() && all[i]->Contains(screenPoint)) return all[i];
    return nullptr;
}

bool PointerOverWidget(Vector2 screenPoint) {
    UiSystem& ui = Engine::current().ui();
    return ui.Modal() || ui.Hit(screenPoint) != nullptr;
}

std::optional<Vector2> UiSystem::Locate(const SceneObject& object) const {
    for (Widget* w : object.GetComponents<Widget>())
        if (w->shown()) return w->screenRect().center();
    return std::nullopt;
}

// ------------------------------------------------------------------ pointers

void UiSystem::MovePointer(int id, Vector2 position) {
    Pointer& p = pointers_[id];
    Selectable* under = Receiver(Hit(position));
    PointerEvent e{id, position, position - p.position};
    if (under != p.hover.get()) {
        if (Selectable* old = p.hover.get()) old->OnPointerExit(e);
        p.hover = under;
        if (under) under->OnPointerEnter(e);
    }
    if (Selectable* pressed = p.pressed.get(); pressed && !(e.delta == Vector2{}))
        pressed->OnDrag(e);
    p.position = position;
}

void UiSystem::Press(int id, Vector2 position) {
    MovePointer(id, position);
    Pointer& p = pointers_[id];
    Selectable* target = p.hover.get();
    // A press anywhere but on an open dropdown closes it.
    for (Dropdown* d : FindObjectsOfType<Dropdown>())
        if (d != target) d->Hide();
    p.pressed = target;
    if (target) target->OnPointerDown({id, position, {}});
}

void UiSystem::Release(int id, Vector2 position, bool click) {
    MovePointer(id, position);
    Pointer& p = pointers_[id];
    Selectable* pressed = p.pressed.get();
    p.pressed = nullptr;
    if (!pressed) return;
    PointerEvent e{id, position, {}};
    pressed->OnPointerUp(e);
    if (click && p.hover.get() == pressed) pressed->OnPointerClick(e);
}

void UiSystem::Leave(int id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    if (Selectable* s = it->second.hover.get()) s->OnPointerExit({id, it->second.position, {}});
    pointers_.erase(it);
}

void UiSystem::HandleTouch(const InputEvent& e) {
    int id = e.button;
    switch (e.phase) {
        case TouchPhase::Began:
            Press(id, e.position);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (pointers_.count(id)) MovePointer(id, e.position);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (!pointers_.count(id)) break;
            Release(id, e.position, e.phase == TouchPhase::Ended);
            Leave(id);
            break;
    }
}

// The frame's pointer and touch events in the order they came, so a tap or a click that
// begins and ends within one frame still clicks.
void UiSystem::HandlePointers() {
    const InputState& in = engine_.input();
    // While fingers are down the mouse stands aside: devices that turn touches into mouse
    // events (or a mouse click into a touch) must not click a widget twice.
    bool mouse = in.touches().empty();
    for (const InputEvent& e : in.frameEvents()) {
        bool primary = mouse && e.button == 0;
        switch (e.kind) {
            case InputEvent::Kind::Touch:
                HandleTouch(e);
                break;
            case InputEvent::Kind::PointerMove:
                if (mouse) MovePointer(-1, e.position);
                break;
            case InputEvent::Kind::PointerDown:
                if (primary) Press(-1, e.position);
                break;
            case InputEvent::Kind::PointerUp:
                if (primary) Release(-1, e.position, true);
                break;
            default:
                break;
        }
    }
    // Widgets also move under a still mouse (a panel opens beneath it). The mouse takes part
    // once it has moved or pressed, so a phone never has a pointer parked in the corner.
    if (mouse && pointers_.count(-1)) MovePointer(-1, in.pointer());
}

// ------------------------------------------------------------------ navigation

std::optional<MoveDirection> UiSystem::NavigationMove() {
    const InputState& in = engine_.input();
    Vector2 now{in.AxisRaw("Horizontal"), in.AxisRaw("Vertical")};
    Vector2 before = lastAxes_;
    lastAxes_ = now;
    // A move on each push past half way (arrows, WASD and the stick all feed the axes).
    auto pushed = [](float was, float is) {
        return std::fabs(is) >= 0.5f && (std::fabs(was) < 0.5f || was * is < 0);
    };
    if (pushed(before.x, now.x)) return now.x > 0 ? MoveDirection::Right : MoveDirection::Left;
    if (pushed(before.y, now.y)) return now.y > 0 ? MoveDirection::Up : MoveDirection::Down;
    return std::nullopt;
}

namespace {
// The nearest interactable selectable from `from` in direction `d`, weighing sideways
// distance twice as much as distance along the move.
Selectable* Neighbour(const Selectable& from, MoveDirection d, const std::vector<Widget*>& all) {
    Vector2 dir = d == MoveDirection::Left    ? Vector2{-1, 0}
                  : d == MoveDirection::Right ? Vector2{1, 0}
                  : d == MoveDirection::Up    ? Vector2{0, 1}
                                              : Vector2{0, -1};
    Vector2 origin = from.screenRect().center();
    Selectable* best = nullptr;
    float bestScore = kInfinity;
    for (Widget* w : all) {
        auto* s = dynamic_cast<Selectable*>(w);
        if (!s || s == &from || !s->interactable) continue;
        Vector2 v = s->screenRect().center() - origin;
        float along = v.x * dir.x + v.y * dir.y;
        float across = std::fabs(v.x * dir.y - v.y * dir.x);
        if (along <= 0) continue;
        float score = along + 2 * across;
        if (score < bestScore) bestScore = score, best = s;
    }
    return best;
}
}  // namespace

void UiSystem::Navigate() {
    std::optional<MoveDirection> move = NavigationMove();
    EventSystem* es = EventSystem::current();
    if (!es) return;
    SceneObject* object = es->selected();
    Selectable* current = object ? object->GetComponent<Selectable>() : nullptr;
    if (current && !current->shown()) current = nullptr;
    if (current && engine_.input().ButtonDown("Submit")) current->OnSubmit();
    if (!move) return;
    std::vector<Widget*> all = Ordered();
    if (!current) {
        // Nothing selected yet: a move selects the first interactable widget.
        for (Widget* w : all)
            if (auto* s = dynamic_cast<Selectable*>(w); s && s->interactable)
                return es->SetSelected(&s->object());
        return;
    }
    if (current->OnMove(*move)) return;
    if (Selectable* next = Neighbour(*current, *move, all)) es->SetSelected(&next->object());
}

// ------------------------------------------------------------------ the frame

void UiSystem::HandleInput() {
    takenThisFrame_ = Modal() != nullptr;
    // The edges a fixed step would see later are the modal canvas's too: none is left
    // for the game's first step once it has gone (no fixed step runs under a paused ad).
    if (takenThisFrame_) engine_.input().EndFixedStep();
    HandlePointers();
    Canvas* modal = Modal();
    if (!takenThisFrame_ && !modal) return Navigate();
    // Nothing beneath a modal canvas is selected or submitted; the back key is its own. The
    // axes are still followed, so a stick held through it is no push once it is gone.
    NavigationMove();
    const InputState& in = engine_.input();
    if (modal && (in.ButtonDown("Cancel") || in.KeyDown_("escape"))) modal->onBack.Invoke();
}

void UiSystem::Draw() {
    drawList_.Clear();
    const size_t firstModal = Order(drawOrder_);
    for (size_t i = 0; i < firstModal; ++i)
        drawOrder_[i]->Paint(drawList_);
    // Beneath a modal canvas the GUI is drawn but gets no events.
    static const std::vector<InputEvent> kNoEvents;
    gui_.RunPasses(engine_.world(), Modal() ? kNoEvents : engine_.input().frameEvents(), drawList_,
                   static_cast<float>(Screen::height()));
    if (fadeLeft_ > 0) {
        Color c = fadeColor_;
        c.a *= fadeLeft_ / fadeSeconds_;
        drawList_.AddLastScreen(
            {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}, c);
        fadeLeft_ -= Time::unscaledDeltaTime();
    }
    for (size_t i = firstModal; i < drawOrder_.size(); ++i)
        drawOrder_[i]->Paint(drawList_);
}

}  // namespace engine
