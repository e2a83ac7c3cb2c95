// Lifecycle of scene objects and components, and the tick lists the frame walks.
#include "platform/core/world.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "platform/core/engine.h"

namespace engine {
namespace {
uint64_t gLiveGeneration = 0;

// Sorts and keeps one of each (pointers: the order only serves the lookup).
template <class T>
void Unique(std::vector<T*>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}
}  // namespace

uint64_t detail::LiveGeneration() {
    return gLiveGeneration;
}

World::World(Engine& engine) : engine_(engine) {
    ++gLiveGeneration;
    // The persistent scene is created first and so stays at the front of scenes_; CloseAll depends
    // on that to close it last.
    scenes_.push_back(std::make_unique<Scene>());
    persistent_ = scenes_.back().get();
    persistent_->name_ = "KeptAcrossLoads";
    persistent_->loaded_ = true;
    active_ = &CreateScene("Untitled", -1);
}

World::~World() {
    CloseAll();
}

void World::CloseAll() {
    // Closing the persistent scene clears this pointer, so a second call, such as the destructor's
    // after an explicit CloseAll, does nothing.
    if (!persistent_) return;
    while (scenes_.size() > 1)
        CloseScene(*scenes_.back());
    CloseScene(*persistent_);
}

// ------------------------------------------------------------------------ scenes

Scene& World::CreateScene(std::string name, int buildIndex, bool staged) {
    auto scene = std::make_unique<Scene>();
    scene->name_ = std::move(name);
    scene->buildIndex_ = buildIndex;
    // A staged scene is not loaded, which makes Refresh hold back Init and OnEnable for its
    // components until Activate.
    scene->loaded_ = !staged;
    // Taken before the move; the scene lives on the heap, so the reference stays good while
    // scenes_ grows.
    Scene& s = *scene;
    scenes_.push_back(std::move(scene));
    if (staged) staged_.push_back(&s);
    return s;
}

bool World::IsStaged(const Scene& scene) const {
    return std::find(staged_.begin(), staged_.end(), &scene) != staged_.end();
}

bool World::IsLiveScene(const Scene& s) const {
    return s.loaded_;
}

void World::Activate(Scene& scene) {
    std::erase(staged_, &scene);
    // Has to be set before the walk, because Refresh wakes components only in a loaded scene.
    scene.loaded_ = true;
    // Objects are stored parents first; walk roots so each subtree wakes in order.
    for (SceneObject* root : scene.rootObjects())
        RefreshTree(*root);
}

void World::CloseScene(Scene& scene) {
    for (auto& o : scene.objects_)
        if (!o->transform_.parent_) MarkDestroyed(*o);
    // Frees the objects while the scene itself still exists, since OnDestroy hooks and the flush
    // both reach it through the objects.
    FlushDestroyed();
    std::erase(staged_, &scene);
    if (&scene == persistent_) {
        scenes_.clear();
        persistent_ = active_ = nullptr;
        return;
    }
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.get() == &scene; });
    if (active_ == &scene) active_ = nullptr;
    if (it != scenes_.end()) scenes_.erase(it);
    if (!active_) {
        // There is no early exit, so the loaded scene opened last becomes active. If none is left,
        // active_ stays null and activeScene() makes a new empty one when asked.
        for (auto& s : scenes_)
            if (s.get() != persistent_ && s->loaded_) active_ = s.get();
    }
}

// Leaves out the persistent scene and those still staged.
std::vector<Scene*> World::openScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_)
        if (s.get() != persistent_ && s->loaded_) out.push_back(s.get());
    return out;
}

Scene& World::activeScene() {
    if (!active_) active_ = &CreateScene("Untitled", -1);
    return *active_;
}

// ------------------------------------------------------------------- objects

SceneObject& World::CreateObject(std::string name, Scene& scene, Transform* parent) {
    // A parent decides the scene; the scene argument counts only for root objects.
    Scene* target = parent ? &parent->object().scene() : &scene;
    std::unique_ptr<SceneObject> obj(new SceneObject(std::move(name), target));
    SceneObject& o = *obj;
    target->objects_.push_back(std::move(obj));
    if (parent) {
        o.transform_.parent_ = parent;
        parent->children_.push_back(&o.transform_);
        // The new object has no children or components yet, so copying the parent's state is
        // enough and no refresh is needed.
        o.activeInHierarchy_ = parent->object().activeInHierarchy_;
    }
    return o;
}

Component& World::Attach(SceneObject& object, std::unique_ptr<Component> c, const TypeInfo* type,
                         const detail::HookTable& hooks) {
    c->object_ = &object;
    c->type_ = type;
    c->hooks_ = &hooks;
    Component& ref = *c;
    object.components_.push_back(std::move(c));
    // Comes last: Refresh reads the object and hook table set above, and Init and OnEnable may run
    // inside this call, when the object already owns the component.
    Refresh(ref);
    return ref;
}

// Recomputes flags only and runs no hooks. Callers follow it with RefreshTree, so by the time a
// hook runs the whole subtree already has its new state.
void World::UpdateHierarchyActive(SceneObject& o, bool parentActive) {
    o.activeInHierarchy_ = parentActive && o.activeSelf_;
    for (Transform* child : o.transform_.children_)
        UpdateHierarchyActive(child->object(), o.activeInHierarchy_);
}

void World::SetActive(SceneObject& object, bool active) {
    if (object.activeSelf_ == active) return;
    object.activeSelf_ = active;
    Transform* parent = object.transform_.parent_;
    // A root has no parent to hold it back, so it counts as having an active one.
    UpdateHierarchyActive(object, parent ? parent->object().activeInHierarchy_ : true);
    RefreshTree(object);
}

void World::SetEnabled(Component& c, bool enabled) {
    if (c.enabled_ == enabled) return;
    c.enabled_ = enabled;
    Refresh(c);
}

void World::SetParent(Transform& t, Transform* parent) {
    if (t.parent_ == parent) return;
    // Accepting a descendant as parent would close a loop, and the recursive walks over children
    // would not end.
    ENGINE_ASSERT(!parent || !parent->IsChildOf(t), "an object cannot be parented to itself");
    if (t.parent_) std::erase(t.parent_->children_, &t);
    t.parent_ = parent;
    SceneObject& o = t.object();
    if (parent) {
        parent->children_.push_back(&t);
        // A child lives in its parent's scene. Detaching to no parent leaves the object in the
        // scene it is in.
        if (&parent->object().scene() != &o.scene()) MoveToScene(o, parent->object().scene());
    }
    UpdateHierarchyActive(o, parent ? parent->object().activeInHierarchy_ : true);
    RefreshTree(o);
}

void World::MoveToScene(SceneObject& root, Scene& scene) {
    ++gLiveGeneration;  // scene order changes
    Scene* from = root.scene_;
    if (from == &scene) return;
    // Gathers the whole subtree first, so that the scene's list is filtered in one pass instead of
    // once per object.
    std::unordered_set<const SceneObject*> subtree;
    std::vector<SceneObject*> walk{&root};
    while (!walk.empty()) {
        SceneObject* o = walk.back();
        walk.pop_back();
        subtree.insert(o);
        for (Transform* c : o->transform_.children_)
            walk.push_back(&c->object());
    }
    // One pass keeps the moved objects in their order (parents first) in both scenes.
    for (auto& p : from->objects_)
        if (subtree.count(p.get())) {
            p->scene_ = &scene;
            scene.objects_.push_back(std::move(p));
        }
    // Moving a pointer out left a null in its place; these are removed together.
    std::erase(from->objects_, nullptr);
}

// Brings a component's hook state in line with its flags: Init when its object is first
// active, OnEnable / OnDisable as it starts or stops receiving hooks.
void World::Refresh(Component& c) {
    SceneObject& o = *c.object_;
    bool sceneLive = IsLiveScene(*o.scene_);
    // enabled_ is not asked for, so a disabled component on an active object still gets Init,
    // though not OnEnable. The flag is set before the call so that a nested Refresh cannot run
    // Init twice.
    if (sceneLive && o.activeInHierarchy_ && !c.initialised_ && !c.destroying_) {
        c.initialised_ = true;
        Guard(c, [&c] { c.Init(); });
    }
    // Worked out after Init, which may itself have disabled or destroyed the component.
    bool shouldBeLive =
        sceneLive && !c.destroying_ && !c.stopped_ && c.enabled_ && o.activeInHierarchy_;
    if (shouldBeLive == c.live_) return;
    // Changed before the hooks run, so a hook that leads back into Refresh sees the new state and
    // does not repeat the transition.
    c.live_ = shouldBeLive;
    ++gLiveGeneration;
    if (shouldBeLive) {
        // A component that has started goes straight back into the tick lists; a new one waits for
        // RunStarts, so it gets no tick before Start.
        if (c.started_)
            Insert(c);
        else
            pendingStart_.push_back(&c);
        Guard(c, [&c] { c.OnEnable(); });
    } else {
        Remove(c);
        // Routines stop with their object; a merely disabled component keeps them.
        if (!o.activeInHierarchy_ || c.destroying_) engine_.scheduler().StopRoutines(c);
        Guard(c, [&c] { c.OnDisable(); });
    }
}

void World::RefreshTree(SceneObject& o) {
    // Copy: a hook may add components or children while we walk.
    std::vector<Component*> comps;
    for (auto& c : o.components_)
        comps.push_back(c.get());
    // Destroy only marks a component and leaves the freeing to FlushDestroyed, so the copied
    // pointers outlast a Destroy made by a hook.
    for (Component* c : comps)
        Refresh(*c);
    std::vector<Transform*> children = o.transform_.children_;
    for (Transform* child : children)
        RefreshTree(child->object());
}

void World::Insert(Component& c) {
    for (int l = 0; l < kListCount; ++l) {
        // Bit l of the hook table says whether the component belongs in list l: bits 0 and 2 put
        // it in lists 0 and 2. A slot of 0 or more means it is already there, which makes a
        // repeated Insert harmless.
        if (!(c.hooks_->bits & (1 << l)) || c.slots_[l] >= 0) continue;
        c.slots_[l] = static_cast<int32_t>(lists_[l].size());
        // Lists before kGui carry a run function for RunList; GUI entries have none, because
        // RunGui calls what its caller passes.
        lists_[l].push_back({&c, l < kGui ? c.hooks_->runs[l] : nullptr});
    }
}

// A component still waiting for Start stays in pendingStart_ (RunStarts skips it while it
// is not live); it leaves that list only when it is freed.
void World::Remove(Component& c) {
    for (int l = 0; l < kListCount; ++l) {
        if (c.slots_[l] < 0) continue;
        // Leaves a hole instead of erasing, so positions stay valid for a walk in progress;
        // Compact closes the gaps later.
        lists_[l][c.slots_[l]] = {nullptr, nullptr};
        c.slots_[l] = -1;
        holes_[l] = true;
    }
}

void World::Compact(List l) {
    // A list being walked is left alone; its holes stay recorded and are closed when the walk
    // ends.
    if (!holes_[l] || iterating_[l]) return;
    auto& list = lists_[l];
    size_t w = 0;
    for (size_t r = 0; r < list.size(); ++r) {
        if (!list[r].component) continue;
        // Each survivor's slot must follow it to its new place: [A, hole, B] becomes [A, B], and
        // B's slot goes from 2 to 1.
        list[r].component->slots_[l] = static_cast<int32_t>(w);
        list[w++] = list[r];
    }
    list.resize(w);
    holes_[l] = false;
}

// ------------------------------------------------------------------ destruction

void World::MarkDestroyed(SceneObject& o) {
    if (o.destroyed_) return;
    o.destroyed_ = true;
    for (auto& c : o.components_) {
        // Set first, so that Refresh takes the component out of the tick lists, stops its routines
        // and runs OnDisable at once; OnDestroy waits for the flush.
        c->destroying_ = true;
        Refresh(*c);
    }
    for (Transform* child : o.transform_.children_)
        MarkDestroyed(child->object());
    // Queues only the top of the marked subtree, since a child finds its parent's flag already
    // set. The flush finds the rest through the children.
    if (!o.transform_.parent_ || !o.transform_.parent_->object().destroyed_)
        destroyedObjects_.push_back(&o);
}

void World::Destroy(SceneObject& object) {
    MarkDestroyed(object);
}

void World::Destroy(Component& component) {
    if (component.destroying_) return;
    component.destroying_ = true;
    Refresh(component);
    destroyedComponents_.push_back(&component);
}

template <class T>
void World::DestroyLater(T& target, uint64_t& timer, double& due, float delay) {
    double at = Time::time() + delay;
    // The earliest request wins. With destruction due at 5, asking for 8 changes nothing, while
    // asking for 3 cancels the old timer and sets a new one.
    if (timer && due <= at) return;
    Scheduler& scheduler = engine_.scheduler();
    if (timer) scheduler.CancelTimer(timer);
    // The callback holds a Ref rather than a plain pointer, as the target may be destroyed by
    // other means before the timer fires.
    Ref<T> ref(target);
    due = at;
    timer = scheduler.At(at, [this, ref] {
        if (!ref) return;
        ref->destroyTimer_ = 0;
        Destroy(*ref);
    });
}

void World::DestroyLater(SceneObject& object, float delay) {
    DestroyLater(object, object.destroyTimer_, object.destroyDue_, delay);
}

void World::DestroyLater(Component& component, float delay) {
    DestroyLater(component, component.destroyTimer_, component.destroyDue_, delay);
}

void World::FlushDestroyed() {
    // OnDestroy may destroy more; keep going until nothing is left. Each round marks what it
    // frees (a flag on each, no set to look things up in) and takes it out of each list it
    // sits in with one pass, so closing a scene of n objects is linear in n.
    while (!destroyedObjects_.empty() || !destroyedComponents_.empty()) {
        std::vector<Component*> freed;
        auto comps = std::move(destroyedComponents_);
        destroyedComponents_.clear();
        for (Component* c : comps) {
            SceneObject& o = *c->object_;
            if (o.destroyed_) continue;  // goes with its object below
            if (c->initialised_) Guard(*c, [c] { c->OnDestroy(); });
            c->freeing_ = true;
            freed.push_back(c);
        }
        auto objs = std::move(destroyedObjects_);
        destroyedObjects_.clear();
        // A child destroyed before its parent in the same frame is a root of its own and
        // comes first; the parent's walk skips it.
        std::vector<SceneObject*> subtree;
        for (SceneObject* root : objs) {
            size_t first = subtree.size();
            if (!root->freeing_) root->freeing_ = true, subtree.push_back(root);
            for (size_t i = first; i < subtree.size(); ++i)
                for (Transform* c : subtree[i]->transform_.children_)
                    if (SceneObject& child = c->object(); !child.freeing_)
                        child.freeing_ = true, subtree.push_back(&child);
            for (size_t i = first; i < subtree.size(); ++i) {
                SceneObject* o = subtree[i];
                for (auto& c : o->components_) {
                    if (c->initialised_) Guard(*c, [&c] { c->OnDestroy(); });
                    c->freeing_ = true;
                    freed.push_back(c.get());
                }
                for (Subsystem* s : engine_.subsystems())
                    s->ObjectDestroyed(*o);
            }
        }
        auto isFreed = [](const Component* c) { return c->freeing_; };
        auto isGone = [](const SceneObject* o) { return o->freeing_; };
        if (!freed.empty()) std::erase_if(pendingStart_, isFreed);
        // Objects that lose some of their components and stay.
        std::vector<SceneObject*> owners;
        for (Component* c : comps)
            if (c->freeing_ && !isGone(c->object_)) owners.push_back(c->object_);
        Unique(owners);
        for (SceneObject* o : owners)
            std::erase_if(o->components_, [&](auto& p) { return isFreed(p.get()); });
        std::vector<Transform*> parents;
        for (SceneObject* root : objs)
            if (Transform* p = root->transform_.parent_; p && !isGone(&p->object()))
                parents.push_back(p);
        Unique(parents);
        for (Transform* p : parents)
            std::erase_if(p->children_, [&](Transform* c) { return isGone(&c->object()); });
        std::vector<Scene*> scenes;
        for (SceneObject* o : subtree)
            if (scenes.empty() || scenes.back() != o->scene_) scenes.push_back(o->scene_);
        Unique(scenes);
        // What they own goes in one pass (their calls, timers and routines), before they do.
        engine_.scheduler().Forget(freed);
        for (Scene* s : scenes)
            std::erase_if(s->objects_, [&](auto& p) { return isGone(p.get()); });
    }
    for (int l = 0; l < kListCount; ++l)
        Compact(static_cast<List>(l));
}

// ------------------------------------------------------------- missing references

namespace {
// `field "E6"`, `field "wheels", element 2`, or what is known when the Ref is no field.
std::string FieldOf(const Component& c, const void* ref) {
    for (const FieldInfo& f : c.type().fields()) {
        if (!f.findRef) continue;
        int slot = f.findRef(c, ref);
        // Zero means the field itself is the reference; a positive result is an element's position
        // plus one, so 3 reports element 2. A negative result moves on to the next field.
        if (slot == 0) return "field \"" + f.name + "\"";
        if (slot > 0) return fmt::format("field \"{}\", element {}", f.name, slot - 1);
    }
    return "a reference of its own (not a scene field)";
}
}  // namespace

void World::Stop(Component& c, const MissingReference& e) {
    if (c.stopped_) return;  // one line: its OnDisable may trip over the same reference
    Log::Error(
        "object \"{}\", component \"{}\", {}: not set, or its target was destroyed; "
        "the component stops",
        c.object_->path(), c.type_->name(), FieldOf(c, e.ref()));
    // Refresh tests this flag, so enabling the component again does not bring it back.
    c.stopped_ = true;
    engine_.scheduler().CancelInvoke(c, "");
    // Needed here because Refresh stops routines only for an inactive object or a component being
    // destroyed, and this one may be neither.
    engine_.scheduler().StopRoutines(c);
    Refresh(c);
}

// ------------------------------------------------------------------- ticking

void World::RunStarts() {
    // Repeats until nothing waits, so components added by a Start hook get their own Start in the
    // same call.
    while (!pendingStart_.empty()) {
        auto batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (Component* c : batch) {
            // A component switched off and on before its Start can be queued twice; started_ lets
            // only the first entry through. One that is not live drops out and is queued again by
            // Refresh when it goes live.
            if (!c->live_ || c->started_) continue;
            c->started_ = true;
            Guard(*c, [c] { c->Start(); });
            // Start may have disabled or destroyed the component, so it joins the tick lists only
            // if it is still live.
            if (c->live_) Insert(*c);
        }
    }
}

// Each entry's run goes on through the alike entries after it (detail::RunHooksOf).
// Components added during the walk wait for the next one.
void World::RunList(List l) {
    // A count rather than a flag, so the end of a nested walk over the same list does not allow
    // compaction under the outer one.
    ++iterating_[l];
    auto& list = lists_[l];
    // The end is fixed at the present size, and the walk refers to the list itself, not to its
    // storage, which may move when a hook adds entries.
    detail::TickWalk walk{&list, 0, list.size(), nullptr};
    while (walk.i < walk.n) {
        detail::TickRun run = list[walk.i].run;
        if (!run) {
            ++walk.i;
            continue;
        }
        try {
            run(walk);
        } catch (const MissingReference& e) {
            // Steps past the entry that threw, so the components after it still get their tick in
            // this walk.
            ++walk.i;
            Stop(*walk.current, e);
        }
    }
    --iterating_[l];
    Compact(l);
}

void World::RunFixedTicks() {
    RunList(kFixed);
}
void World::RunTicks() {
    RunList(kTick);
}
void World::RunLateTicks() {
    RunList(kLate);
}
void World::RunGui(const std::function<void(Component&)>& each) {
    ++iterating_[kGui];
    auto& list = lists_[kGui];
    for (size_t i = 0, n = list.size(); i < n; ++i)
        if (Component* c = list[i].component) Guard(*c, [&each, c] { each(*c); });
    --iterating_[kGui];
    Compact(kGui);
}

// In order of scene, then object, then attachment. The persistent scene is included, unlike in
// openScenes(), while staged scenes are skipped.
std::vector<Component*> World::LiveComponents() const {
    std::vector<Component*> out;
    for (auto& s : scenes_) {
        if (!s->loaded_) continue;
        for (auto& o : s->objects_)
            for (auto& c : o->components_)
                if (c->live_) out.push_back(c.get());
    }
    return out;
}

}  // namespace engine
