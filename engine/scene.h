// The scene graph: scene objects with a transform and components, the hooks the frame loop
// calls on components, and finding, creating and destroying objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"

namespace engine {

class Component;
class Scene;
class SceneObject;
class Transform;
class TypeInfo;
class Collider;
struct Collision;
class RenderTexture;
class Routine;
class Registry;
template <class T>
class TypeBuilder;

enum class Space { Self, World };

namespace detail {
// Hears of every write to a transform's world pose (its own or an ancestor's) at the moment
// it happens: physics learns this way that a static collider moved, instead of looking at
// every static collider each step. `moved` must not write poses. Linked into the watched
// transform; unlink it (Transform::Unwatch) before either goes.
struct PoseWatch {
    void (*moved)(PoseWatch& self) = nullptr;
    PoseWatch* next = nullptr;
    Transform* watched = nullptr;  // the transform it is linked into, or nullptr
};
}  // namespace detail

// Position, rotation and scale of a scene object relative to its parent, and the object's
// place in the hierarchy. World values are computed from the parent chain on every read.
class Transform {
  public:
    SceneObject& object() const { return *object_; }

    // ----- hierarchy
    Transform* parent() const { return parent_; }
    // Moves this object under `parent` (nullptr: to the root of its scene). With
    // `keepWorldPose` the world position and rotation stay as they are.
    void SetParent(Transform* parent, bool keepWorldPose = true);
    size_t childCount() const { return children_.size(); }
    Transform& child(size_t i) const { return *children_[i]; }
    const std::vector<Transform*>& children() const { return children_; }
    // A descendant by a slash-separated path of names ("Body/Wheel FL"), or nullptr.
    Transform* Find(std::string_view path) const;
    Transform& root();
    bool IsChildOf(const Transform& ancestor) const;  // true for itself too

    // ----- local pose (relative to the parent)
    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    // Inline: game code writes poses every frame (spinners, wheels, cameras).
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        Touch();
    }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q.Normalized();
        Touch();
    }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        Touch();
    }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    // ----- world pose
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    Vector3 lossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q);

    // ----- directions (world space, unit length)
    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }

    // ----- movement
    void Translate(Vector3 delta, Space space = Space::Self);
    // Turns by Euler angles (degrees, z then x then y) about the object's own axes or the
    // world axes.
    void Rotate(Vector3 eulerDegrees, Space space = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space space = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);
    // Turns the forward axis toward a world point.
    void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::Up());

    // ----- between local and world space
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const;  // rotation only
    Vector3 InverseTransformDirection(Vector3 world) const;
    Vector3 TransformVector(Vector3 local) const;  // rotation and scale
    Vector3 InverseTransformVector(Vector3 world) const;
    Matrix4 localToWorldMatrix() const;

    // Bumped by every write to this transform or to an ancestor's; physics compares it to
    // notice a pose written by game code (a respawn) and move the body at once.
    uint64_t version() const { return version_; }
    // For the engine's subsystems: `watch` hears of every later write (detail::PoseWatch).
    // Watching twice or unwatching what is not linked changes nothing.
    void Watch(detail::PoseWatch& watch);
    void Unwatch(detail::PoseWatch& watch);

  private:
    friend class SceneObject;
    friend class World;
    explicit Transform(SceneObject* object) : object_(object) {}
    void Touch() {
        ++version_;
        if (watches_) TellWatches();
        if (!children_.empty()) TouchChildren();
    }
    void TouchChildren();
    void TellWatches();

    SceneObject* object_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    uint64_t version_ = 0;
    detail::PoseWatch* watches_ = nullptr;
};

// The per-tick hooks a component type overrides; a component pays for none it leaves out.
enum HookBits : uint8_t {
    kHookFixedTick = 1 << 0,
    kHookTick = 1 << 1,
    kHookLateTick = 1 << 2,
    kHookGui = 1 << 3,
    kHookPostProcess = 1 << 4,  // not a tick list: cameras look for it on their object
};

namespace detail {
// One place on a tick list: the component and the function that runs its hook. The frame
// walks a list by calling an entry's function, which goes on through the entries after it
// that have the same function (components of one type, added one after another) with
// direct calls, so a list of many alike components costs no virtual call per component.
struct TickWalk;
using TickRun = void (*)(TickWalk& walk);
struct TickEntry {
    Component* component;
    TickRun run;
};
// A walk of one tick list: entries [i, n) are still to run; `current` is the component
// whose hook is running (the one to stop if it uses a missing reference).
struct TickWalk {
    std::vector<TickEntry>* list;
    size_t i;
    size_t n;
    Component* current;
};
// What a component type overrides, and the runs of its fixed-tick, tick and late-tick
// hooks (null where it overrides none).
struct HookTable {
    uint8_t bits;
    TickRun runs[3];
};
inline constexpr HookTable kNoHooks{0, {nullptr, nullptr, nullptr}};
}  // namespace detail

// A piece of behaviour on a scene object. The engine calls the hooks below at fixed points
// of the frame (docs/architecture.md, "The frame"); game code never calls them.
class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;  // inline, below SceneObject
    const TypeInfo& type() const { return *type_; }
    // The HookBits this component's type overrides.
    uint8_t hooks() const { return hooks_->bits; }
    template <class T>
    T* GetComponent() const;

    // Enabled flag. A disabled component, or one on an inactive object, gets no hooks.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    // Stopped for good after using a missing reference (MissingReference): it gets no more
    // hooks but OnDestroy, and its delayed calls and routines are dropped.
    bool stopped() const { return stopped_; }

    // ----- delayed calls: a registered operation of this component, by name, in game time
    void Invoke(std::string_view method, float delaySeconds);
    void InvokeRepeating(std::string_view method, float delaySeconds, float periodSeconds);
    void CancelInvoke();  // all of this component's
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;
    bool IsInvoking() const;

    // ----- waiting routines; they die with the component and stop when its object is
    // deactivated. Returns an id for StopRoutine.
    int StartRoutine(Routine routine);
    void StopRoutine(int id);
    void StopAllRoutines();

    // ----- hooks, in frame order
    virtual void Init() {}       // once, when the object is first active
    virtual void OnEnable() {}   // each time it starts receiving hooks
    virtual void Start() {}      // once, before its first tick
    virtual void FixedTick() {}  // each fixed step, before the physics step
    virtual void Tick() {}       // each frame
    virtual void LateTick() {}   // each frame, after every Tick
    // Physics notifications, delivered after the fixed step in which the contact began.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnGui() {}  // each immediate-mode GUI pass (several per frame)
    // Camera effects: draw `source` into `destination` (a camera's object only).
    virtual void OnPostProcess(RenderTexture& source, RenderTexture& destination);
    virtual void OnDisable() {}  // each time it stops receiving hooks
    virtual void OnDestroy() {}  // once, when it goes away

    // Run-time state the runner's dump shows beside the registered fields (velocities,
    // label text). Override to add keys to `out`, which is a JSON object.
    virtual void DumpState(class DumpWriter& /*out*/) const {}

    const LifeToken& lifeToken() const { return token_; }

  private:
    friend class SceneObject;
    friend class World;

    SceneObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    LifeToken token_ = std::make_shared<const char>(0);
    bool enabled_ = true;
    bool initialised_ = false;
    bool started_ = false;
    bool live_ = false;  // receiving hooks
    bool destroying_ = false;
    bool stopped_ = false;
    bool freeing_ = false;  // being freed at the end of this frame
    const detail::HookTable* hooks_ = &detail::kNoHooks;
    uint64_t destroyTimer_ = 0;  // the pending delayed destroy (scheduler timer), 0 for none
    double destroyDue_ = 0;
    int32_t slots_[4] = {-1, -1, -1, -1};  // places in the world's tick lists
};

// A node of a scene: name, tag, layer, active flag, transform and components.
class SceneObject {
  public:
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // Physics layer, 0..31 (names in content/layers.json).
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    // The object's path from its scene root, names joined by '/'.
    std::string path() const;
    // True from the moment Destroy is called on it (or an ancestor).
    bool destroyed() const { return destroyed_; }

    // ----- components
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object first, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    T& AddComponent();
    // By registered type name; nullptr (and an error line) when no such type exists.
    Component* AddComponent(std::string_view typeName);

    const LifeToken& lifeToken() const { return token_; }

  private:
    friend class World;
    friend class Transform;
    SceneObject(std::string name, Scene* scene);
    Component& Attach(std::unique_ptr<Component> c, const TypeInfo* type,
                      const detail::HookTable& hooks);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool freeing_ = false;       // being freed at the end of this frame
    uint64_t destroyTimer_ = 0;  // the pending delayed destroy (scheduler timer), 0 for none
    double destroyDue_ = 0;
    Scene* scene_;
    Transform transform_{this};
    std::vector<std::unique_ptr<Component>> components_;
    LifeToken token_ = std::make_shared<const char>(0);
};

// One loaded scene: a name, its build index (-1 outside the build list) and its objects.
class Scene {
  public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    // Objects without a parent, in scene order.
    std::vector<SceneObject*> rootObjects() const;

  private:
    friend class World;
    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    std::vector<std::unique_ptr<SceneObject>> objects_;  // every object, parents first
};

inline const LifeToken& TokenOf(const SceneObject& o) {
    return o.lifeToken();
}
inline const LifeToken& TokenOf(const Transform& t) {
    return t.object().lifeToken();
}
inline const LifeToken& TokenOf(const Component& c) {
    return c.lifeToken();
}

inline Transform& Component::transform() const {
    return object_->transform();
}

// ----- finding, creating and destroying (over every open scene)

// The first active object with this name, or at this path ("Canvas/Timer"), or nullptr.
SceneObject* Find(std::string_view nameOrPath);
// The first active object with this tag, or nullptr; all of them in scene order.
SceneObject* FindWithTag(std::string_view tag);
std::vector<SceneObject*> FindAllWithTag(std::string_view tag);
// Every live component of type T on active objects.
template <class T>
std::vector<T*> FindObjectsOfType();
std::vector<Component*> AllComponents();

// A new empty object in the active scene (or `parent`'s scene, as its child).
SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
// An instance of a prefab file (path relative to content/), placed at a world pose.
// Returns nullptr with an error line when the prefab cannot be loaded.
SceneObject* InstantiatePrefab(std::string_view prefabPath, Vector3 position, Quaternion rotation,
                               Transform* parent = nullptr);
// Destroys at the end of this frame, or after `delaySeconds` of game time. It stops
// receiving hooks at once. Of several delayed requests for one target the earliest holds.
void Destroy(SceneObject& object, float delaySeconds = 0);
void Destroy(Component& component, float delaySeconds = 0);
// Keeps a root object (and its children) alive across single scene loads.
void KeepAcrossLoads(SceneObject& object);

// ---------------------------------------------------------------- templates

namespace detail {
template <class T>
constexpr uint8_t HooksOf() {
    uint8_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::FixedTick), void (Component::*)()>)
        h |= kHookFixedTick;
    if constexpr (!std::is_same_v<decltype(&T::Tick), void (Component::*)()>) h |= kHookTick;
    if constexpr (!std::is_same_v<decltype(&T::LateTick), void (Component::*)()>)
        h |= kHookLateTick;
    if constexpr (!std::is_same_v<decltype(&T::OnGui), void (Component::*)()>) h |= kHookGui;
    if constexpr (!std::is_same_v<decltype(&T::OnPostProcess),
                                  void (Component::*)(RenderTexture&, RenderTexture&)>)
        h |= kHookPostProcess;
    return h;
}

// Runs T's hook on entries of a tick list, from walk.i on, for as long as the entries are
// T's (this same function): qualified calls, which the compiler may inline. Reads the list
// afresh for each entry, since a hook may add components (the list grows) or remove some
// (their entries are cleared).
template <class T, int kList>
void RunHooksOf(TickWalk& walk) {
    const TickRun self = &RunHooksOf<T, kList>;
    std::vector<TickEntry>& list = *walk.list;
    size_t i = walk.i;
    const size_t n = walk.n;
    T* c = nullptr;
    try {
        do {
            c = static_cast<T*>(list[i].component);
            if constexpr (kList == 0)
                c->T::FixedTick();
            else if constexpr (kList == 1)
                c->T::Tick();
            else
                c->T::LateTick();
            ++i;
        } while (i < n && list[i].run == self);
    } catch (...) {
        walk.i = i;  // the one that threw
        walk.current = c;
        throw;
    }
    walk.i = i;
}
template <class T, int kList>
constexpr TickRun RunFor() {
    if constexpr ((HooksOf<T>() & (1 << kList)) != 0)
        return &RunHooksOf<T, kList>;
    else
        return nullptr;
}
template <class T>
inline constexpr HookTable kHooksOf{HooksOf<T>(), {RunFor<T, 0>(), RunFor<T, 1>(), RunFor<T, 2>()}};

const TypeInfo* FindTypeOf(const std::type_info& t);
}  // namespace detail

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

template <class T>
T* SceneObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
        if (T* t = child->object().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : GetComponents<T>())
        out.push_back(t);
    for (Transform* child : transform_.children())
        for (T* t : child->object().GetComponentsInChildren<T>(includeInactive))
            out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (T* c = t->object().GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
T& SceneObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a component type");
    return static_cast<T&>(
        Attach(std::make_unique<T>(), detail::FindTypeOf(typeid(T)), detail::kHooksOf<T>));
}

namespace detail {
// Whether the components of one type are T's is the same for all of them: dynamic_cast is
// asked once per type, since FindObjectsOfType walks every component each time.
template <class T>
bool IsA(const Component& c) {
    static std::vector<std::pair<const TypeInfo*, bool>> known;
    const TypeInfo* type = &c.type();
    for (auto& [t, is] : known)
        if (t == type) return is;
    known.emplace_back(type, dynamic_cast<const T*>(&c) != nullptr);
    return known.back().second;
}
}  // namespace detail

namespace detail {
// Changes whenever a component starts or stops receiving hooks, or objects change scene:
// whenever the answer of FindObjectsOfType may change. Never repeats within a run.
uint64_t LiveGeneration();
}  // namespace detail

template <class T>
std::vector<T*> FindObjectsOfType() {
    // Most frames ask the same question of the same live set (the widgets each frame), so
    // the walk over every component is made again only when that set has changed.
    static uint64_t answered = ~uint64_t{0};
    static std::vector<T*> cached;
    if (uint64_t now = detail::LiveGeneration(); now != answered) {
        cached.clear();
        for (Component* c : AllComponents())
            if (detail::IsA<T>(*c)) cached.push_back(dynamic_cast<T*>(c));
        answered = now;
    }
    return cached;
}

}  // namespace engine
