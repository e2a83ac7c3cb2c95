// Input state: key edges, virtual axes with smoothing, touches with their phases.
#include "platform/core/input_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/engine.h"

namespace engine {

std::string InputState::Normalise(std::string_view keyName) {
    std::string out(keyName);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {
// A key name in lower case, for a lookup: on the stack for any real key name, so asking for
// a key every frame costs no allocation ("joystick button 12" outgrows a short string).
class LoweredName {
  public:
    explicit LoweredName(std::string_view name) {
        if (name.size() > sizeof inline_) {
            long_ = InputState::Normalise(name);
            view_ = long_;
            return;
        }
        for (size_t i = 0; i < name.size(); ++i)
            inline_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        view_ = std::string_view(inline_, name.size());
    }
    LoweredName(const LoweredName&) = delete;
    LoweredName& operator=(const LoweredName&) = delete;
    std::string_view view() const { return view_; }

  private:
    char inline_[48];
    std::string long_;
    std::string_view view_;
};
}  // namespace

bool InputState::IsKeyName(std::string_view name) {
    static const std::set<std::string, std::less<>> known = [] {
        std::set<std::string, std::less<>> names;
        for (int k = static_cast<int>(KeyCode::A); k <= static_cast<int>(KeyCode::JoystickButton19);
             ++k)
            names.insert(KeyName(static_cast<KeyCode>(k)));
        return names;
    }();
    return known.count(Normalise(name)) > 0;
}

bool InputState::IsAxisName(std::string_view name) const {
    std::string n = Normalise(name);
    for (int i = 0; i < 6; ++i)
        if (n == "joystick axis " + std::to_string(i)) return true;
    for (const AxisBinding& a : axes_)
        if (Normalise(a.name) == n) return true;
    return false;
}

void InputState::SetBindings(std::vector<AxisBinding> axes, std::vector<ButtonBinding> buttons) {
    for (auto& a : axes) {
        for (auto& k : a.negative)
            k = Normalise(k);
        for (auto& k : a.positive)
            k = Normalise(k);
    }
    for (auto& b : buttons)
        for (auto& k : b.keys)
            k = Normalise(k);
    axes_ = std::move(axes);
    buttons_ = std::move(buttons);
}

InputEvent& InputState::Push(InputEvent::Kind kind) {
    InputEvent& e = events_.emplace_back();
    e.kind = kind;
    return e;
}

namespace {
constexpr std::string_view kMouseKeys[3] = {"mouse 0", "mouse 1", "mouse 2"};

// The pointer button a key name stands for, or -1.
int MouseButtonOf(std::string_view key) {
    for (int b = 0; b < 3; ++b)
        if (key == kMouseKeys[b]) return b;
    return -1;
}
}  // namespace

// "mouse 0" .. "mouse 2" are the pointer's buttons, so a script's or a binding's press of
// one reaches the widgets and the GUI like a real click, at the pointer.
void InputState::KeyDown(std::string_view name) {
    std::string key = Normalise(name);
    if (int button = MouseButtonOf(key); button >= 0) return PointerButton(button, true);
    Push(InputEvent::Kind::KeyDown).key = std::move(key);
}
void InputState::KeyUp(std::string_view name) {
    std::string key = Normalise(name);
    if (int button = MouseButtonOf(key); button >= 0) return PointerButton(button, false);
    Push(InputEvent::Kind::KeyUp).key = std::move(key);
}
void InputState::TextInput(std::string_view utf8) {
    if (!utf8.empty()) Push(InputEvent::Kind::Text).text = utf8;
}

void InputState::SetDeviceAxis(std::string_view name, float value) {
    deviceAxes_[Normalise(name)] = std::clamp(value, -1.0f, 1.0f);
}

void InputState::PointerMove(Vector2 position) {
    if (position == pointer_) return;
    pointer_ = position;
    Push(InputEvent::Kind::PointerMove).position = position;
}

void InputState::PointerButton(int button, bool down) {
    if (button < 0 || button >= 3) return;
    // The pointer buttons are keys too ("mouse 0"), so bindings can name them.
    InputEvent& e = Push(down ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp);
    e.key = "mouse " + std::to_string(button);
    e.button = button;
    e.position = pointer_;
}

void InputState::TouchEvent(int fingerId, TouchPhase phase, Vector2 position) {
    InputEvent& e = Push(InputEvent::Kind::Touch);
    e.button = fingerId;
    e.phase = phase;
    e.position = position;
    touchEvents_.push_back({fingerId, phase, position});
}

void InputState::Reset() {
    events_.clear();
    frame_.clear();
    touchEvents_.clear();
    held_.clear();
    down_.clear();
    up_.clear();
    fixedDown_.clear();
    fixedUp_.clear();
    fixedTouches_.clear();
    deviceAxes_.clear();
    smoothed_.clear();
    touches_.clear();
    for (int b = 0; b < 3; ++b)
        mouseHeld_[b] = mouseDown_[b] = mouseUp_[b] = false;
}

namespace {
// Unseen lifts kept for the next fixed step at most (taps while the game is paused).
constexpr size_t kMaxUnseenTouches = 64;

bool Over(TouchPhase p) {
    return p == TouchPhase::Ended || p == TouchPhase::Cancelled;
}
}  // namespace

void InputState::BeginFrame(float dt) {
    down_.clear();
    up_.clear();
    // A press and release within one frame still shows as down (and up) in that frame.
    for (const InputEvent& e : events_) {
        bool down = e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::PointerDown;
        bool up = e.kind == InputEvent::Kind::KeyUp || e.kind == InputEvent::Kind::PointerUp;
        if (down) {
            if (!held_.count(e.key)) down_.insert(e.key);
            held_.insert(e.key);
        } else if (up && held_.erase(e.key)) {
            up_.insert(e.key);
        }
    }
    frame_.swap(events_);  // both keep their buffers
    events_.clear();
    for (int b = 0; b < 3; ++b) {
        mouseDown_[b] = down_.count(kMouseKeys[b]) > 0;
        mouseUp_[b] = up_.count(kMouseKeys[b]) > 0;
        mouseHeld_[b] = held_.count(kMouseKeys[b]) > 0 || (mouseDown_[b] && mouseUp_[b]);
    }
    fixedDown_.insert(down_.begin(), down_.end());
    fixedUp_.insert(up_.begin(), up_.end());
    ApplyTouchEvents();
    CarryTouchesToFixedStep();

    // Smoothed axes move toward the raw key value at `sensitivity`, back at `gravity`.
    for (const AxisBinding& a : axes_) {
        float raw = 0;
        for (auto& k : a.negative)
            if (held_.count(k)) raw -= 1;
        for (auto& k : a.positive)
            if (held_.count(k)) raw += 1;
        raw = std::clamp(raw, -1.0f, 1.0f);
        float& v = smoothed_[a.name];
        if (raw != 0) {
            if (a.snap && v * raw < 0) v = 0;
            v = MoveTowards(v, raw, a.sensitivity * dt);
        } else {
            v = MoveTowards(v, 0, a.gravity * dt);
        }
    }
}

// Drops the touches that ended last frame, marks the rest stationary, applies the events.
void InputState::ApplyTouchEvents() {
    std::erase_if(touches_, [](const Touch& t) { return Over(t.phase); });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    for (const TouchEv& e : touchEvents_) {
        // The finger's touch that is still down: a finger lifted and put down again within
        // one frame has an ended touch and a new one.
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) {
            return t.fingerId == e.id && !Over(t.phase);
        });
        if (e.phase == TouchPhase::Began) {
            if (it == touches_.end())
                touches_.push_back({e.id, e.pos, {}, TouchPhase::Began});
            else
                *it = {e.id, e.pos, {}, TouchPhase::Began};
            continue;
        }
        if (it == touches_.end()) continue;  // moved or ended without having begun
        it->deltaPosition = it->deltaPosition + (e.pos - it->position);
        it->position = e.pos;
        // A finger that began this frame stays "began" even if it also moved.
        if (it->phase != TouchPhase::Began || e.phase != TouchPhase::Moved) it->phase = e.phase;
    }
    touchEvents_.clear();
    // A finger that is down and ended the frame where it started it is stationary, whatever
    // move events came (a wobble back to the same pixel).
    for (Touch& t : touches_)
        if (t.phase == TouchPhase::Moved && t.deltaPosition == Vector2{})
            t.phase = TouchPhase::Stationary;
}

// The next fixed step's touches: this frame's, over what no fixed step has seen yet. A touch
// whose beginning is unseen stays "began", one whose end is unseen stays until a step sees
// it, and the movement adds up.
void InputState::CarryTouchesToFixedStep() {
    for (const Touch& t : touches_) {
        auto live = std::find_if(fixedTouches_.begin(), fixedTouches_.end(), [&](const Touch& f) {
            return f.fingerId == t.fingerId && !Over(f.phase);
        });
        if (live == fixedTouches_.end()) {
            if (fixedTouches_.size() >= kMaxUnseenTouches) {
                auto oldest = std::find_if(fixedTouches_.begin(), fixedTouches_.end(),
                                           [](const Touch& f) { return Over(f.phase); });
                if (oldest == fixedTouches_.end()) continue;
                fixedTouches_.erase(oldest);
            }
            fixedTouches_.push_back(t);
            continue;
        }
        live->position = t.position;
        live->deltaPosition = live->deltaPosition + t.deltaPosition;
        if (live->phase != TouchPhase::Began || Over(t.phase)) live->phase = t.phase;
    }
}

void InputState::EndFixedStep() {
    fixedView_ = false;
    fixedDown_.clear();
    fixedUp_.clear();
    // Seen: the ended touches go, the others carry on without their edge or movement.
    std::erase_if(fixedTouches_, [](const Touch& t) { return Over(t.phase); });
    for (Touch& t : fixedTouches_) {
        if (t.phase == TouchPhase::Began) t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
}

bool InputState::Key(std::string_view name) const {
    LoweredName key(name);
    return held_.find(key.view()) != held_.end() || Down().find(key.view()) != Down().end();
}
bool InputState::KeyDown_(std::string_view name) const {
    return Down().find(LoweredName(name).view()) != Down().end();
}
bool InputState::KeyUp_(std::string_view name) const {
    return Up().find(LoweredName(name).view()) != Up().end();
}

bool InputState::Mouse(int b) const {
    if (b < 0 || b >= 3) return false;
    if (!fixedView_) return mouseHeld_[b];
    return held_.count(kMouseKeys[b]) > 0 || fixedDown_.count(kMouseKeys[b]) > 0;
}
bool InputState::MouseDown(int b) const {
    if (b < 0 || b >= 3) return false;
    return fixedView_ ? fixedDown_.count(kMouseKeys[b]) > 0 : mouseDown_[b];
}
bool InputState::MouseUp(int b) const {
    if (b < 0 || b >= 3) return false;
    return fixedView_ ? fixedUp_.count(kMouseKeys[b]) > 0 : mouseUp_[b];
}

const AxisBinding* InputState::FindAxis(std::string_view name) const {
    for (auto& a : axes_)
        if (a.name == name) return &a;
    return nullptr;
}

const ButtonBinding* InputState::FindButton(std::string_view name) const {
    for (auto& b : buttons_)
        if (b.name == name) return &b;
    return nullptr;
}

float InputState::RawOf(const AxisBinding& a) const {
    float keys = 0;
    for (auto& k : a.negative)
        if (held_.count(k)) keys -= 1;
    for (auto& k : a.positive)
        if (held_.count(k)) keys += 1;
    return std::clamp(keys, -1.0f, 1.0f);
}

namespace {
float DeviceValue(const std::map<std::string, float, std::less<>>& axes, const AxisBinding& a,
                  std::string_view scripted) {
    float v = 0;
    if (auto it = axes.find(InputState::Normalise(scripted)); it != axes.end()) v = it->second;
    if (!a.deviceAxis.empty())
        if (auto it = axes.find(a.deviceAxis); it != axes.end()) {
            float d = a.invertDevice ? -it->second : it->second;
            if (std::fabs(d) > std::fabs(v)) v = d;
        }
    return std::fabs(v) < a.deadZone ? 0.0f : v;
}
}  // namespace

// A device axis (stick, script) is used as it stands; keys are smoothed. The larger wins.
float InputState::Axis(std::string_view name) const {
    const AxisBinding* a = FindAxis(name);
    if (!a) return 0;
    float dev = DeviceValue(deviceAxes_, *a, a->name);
    auto it = smoothed_.find(a->name);
    float keys = it == smoothed_.end() ? 0 : it->second;
    return std::fabs(dev) > std::fabs(keys) ? dev : keys;
}

float InputState::AxisRaw(std::string_view name) const {
    const AxisBinding* a = FindAxis(name);
    if (!a) return 0;
    float dev = DeviceValue(deviceAxes_, *a, a->name);
    float keys = RawOf(*a);
    return std::fabs(dev) > std::fabs(keys) ? dev : keys;
}

bool InputState::Button(std::string_view name) const {
    if (const ButtonBinding* b = FindButton(name))
        return std::any_of(b->keys.begin(), b->keys.end(), [&](auto& k) { return Key(k); });
    return Key(name);  // controller buttons are asked for by their key name
}
bool InputState::ButtonDown(std::string_view name) const {
    if (const ButtonBinding* b = FindButton(name))
        return std::any_of(b->keys.begin(), b->keys.end(), [&](auto& k) { return KeyDown_(k); });
    return KeyDown_(name);
}
bool InputState::ButtonUp(std::string_view name) const {
    if (const ButtonBinding* b = FindButton(name))
        return std::any_of(b->keys.begin(), b->keys.end(), [&](auto& k) { return KeyUp_(k); });
    return KeyUp_(name);
}

// ------------------------------------------------------------------ engine/input.h

namespace {
struct KeyRun {
    KeyCode first, last;
    const char* prefix;  // the name is the prefix and the index in the run ...
    char firstChar;      // ... or, when this is set, one character counted from it
};
constexpr KeyRun kKeyRuns[] = {
    {KeyCode::A, KeyCode::Z, "", 'a'},
    {KeyCode::Alpha0, KeyCode::Alpha9, "", '0'},
    {KeyCode::F1, KeyCode::F12, "f", 0},
    {KeyCode::JoystickButton0, KeyCode::JoystickButton19, "joystick button ", 0},
};
constexpr std::pair<KeyCode, const char*> kKeyNames[] = {
    {KeyCode::UpArrow, "up"},
    {KeyCode::DownArrow, "down"},
    {KeyCode::LeftArrow, "left"},
    {KeyCode::RightArrow, "right"},
    {KeyCode::Space, "space"},
    {KeyCode::Return, "return"},
    {KeyCode::Escape, "escape"},
    {KeyCode::Backspace, "backspace"},
    {KeyCode::Delete, "delete"},
    {KeyCode::Tab, "tab"},
    {KeyCode::Home, "home"},
    {KeyCode::End, "end"},
    {KeyCode::LeftShift, "left shift"},
    {KeyCode::RightShift, "right shift"},
    {KeyCode::LeftControl, "left ctrl"},
    {KeyCode::RightControl, "right ctrl"},
    {KeyCode::LeftAlt, "left alt"},
    {KeyCode::RightAlt, "right alt"},
    {KeyCode::Menu, "menu"},
    {KeyCode::Mouse0, "mouse 0"},
    {KeyCode::Mouse1, "mouse 1"},
    {KeyCode::Mouse2, "mouse 2"},
};
}  // namespace

std::string KeyName(KeyCode key) {
    int k = static_cast<int>(key);
    for (const KeyRun& run : kKeyRuns) {
        int first = static_cast<int>(run.first), last = static_cast<int>(run.last);
        if (k < first || k > last) continue;
        if (run.firstChar) return std::string(1, static_cast<char>(run.firstChar + k - first));
        // Function keys count from 1, joystick buttons from 0.
        int number = k - first + (run.first == KeyCode::F1 ? 1 : 0);
        return run.prefix + std::to_string(number);
    }
    for (auto& [code, name] : kKeyNames)
        if (code == key) return name;
    return "";
}

namespace Input {
namespace {
const InputState& S() {
    return Engine::current().input();
}
// While a modal canvas is up (a full-screen ad), game code sees nothing pressed: the input
// is the modal canvas's (ui_system.cpp).
bool Open() {
    return !Engine::current().ui().inputTaken();
}
}  // namespace
bool GetKey(std::string_view name) {
    return Open() && S().Key(name);
}
bool GetKeyDown(std::string_view name) {
    return Open() && S().KeyDown_(name);
}
bool GetKeyUp(std::string_view name) {
    return Open() && S().KeyUp_(name);
}
bool GetKey(KeyCode key) {
    return GetKey(KeyName(key));
}
bool GetKeyDown(KeyCode key) {
    return GetKeyDown(KeyName(key));
}
bool GetKeyUp(KeyCode key) {
    return GetKeyUp(KeyName(key));
}
bool anyKey() {
    return Open() && S().AnyKey();
}
bool anyKeyDown() {
    return Open() && S().AnyKeyDown();
}
float GetAxis(std::string_view name) {
    return Open() ? S().Axis(name) : 0.0f;
}
float GetAxisRaw(std::string_view name) {
    return Open() ? S().AxisRaw(name) : 0.0f;
}
bool GetButton(std::string_view name) {
    return Open() && S().Button(name);
}
bool GetButtonDown(std::string_view name) {
    return Open() && S().ButtonDown(name);
}
bool GetButtonUp(std::string_view name) {
    return Open() && S().ButtonUp(name);
}
int touchCount() {
    return Open() ? static_cast<int>(S().touches().size()) : 0;
}
Touch GetTouch(int i) {
    ENGINE_ASSERT(i >= 0 && i < touchCount(), "touch index out of range");
    return S().touches()[static_cast<size_t>(i)];
}
bool GetMouseButton(int b) {
    return Open() && S().Mouse(b);
}
bool GetMouseButtonDown(int b) {
    return Open() && S().MouseDown(b);
}
bool GetMouseButtonUp(int b) {
    return Open() && S().MouseUp(b);
}
Vector2 mousePosition() {
    return S().pointer();
}
}  // namespace Input

namespace Screen {
int width() {
    return Engine::current().config().screenWidth;
}
int height() {
    return Engine::current().config().screenHeight;
}
float dpi() {
    return Engine::current().config().screenDpi;
}
bool touchScreen() {
    return Engine::current().config().touchScreen;
}
}  // namespace Screen

}  // namespace engine
