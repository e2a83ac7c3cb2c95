// Transforms, scene objects and the component base, and the scene-graph free functions.
#include <algorithm>

#include "engine/reflect.h"
#include "engine/scene.h"
#include "platform/core/engine.h"

namespace engine {
namespace {
// Implements the scene graph that game code works with: transforms, objects, components and the
// free search functions. A Transform stores its pose relative to its parent and works out world
// values by walking up the parents, so setters convert world input to local first and then call
// Touch. Changes to structure or lifetime, such as parenting, activation, attaching and
// destroying, are handed to the current engine's World, and delayed calls and routines to its
// Scheduler. The engine must therefore exist before these are called.
World& TheWorld() {
    return Engine::current().world();
}
}  // namespace

// ------------------------------------------------------------------- transform

void Transform::TouchChildren() {
    for (Transform* c : children_)
        c->Touch();
}

void Transform::TellWatches() {
    // The next link is read after the callback returns, so a callback has to leave its own node on
    // this list.
    for (detail::PoseWatch* w = watches_; w; w = w->next)
        w->moved(*w);
}

// The list runs through the watch nodes themselves, so a node can be on one transform at a time
// and is taken off the old one first. The node belongs to the caller and must be unwatched before
// it goes away. New nodes go to the front and are told first.
void Transform::Watch(detail::PoseWatch& watch) {
    if (watch.watched == this) return;
    if (watch.watched) watch.watched->Unwatch(watch);
    watch.watched = this;
    watch.next = watches_;
    watches_ = &watch;
}

void Transform::Unwatch(detail::PoseWatch& watch) {
    if (watch.watched != this) return;
    // Walks the links rather than the nodes, so removing the first node needs no special case: at
    // then points to watches_ itself.
    for (detail::PoseWatch** at = &watches_; *at; at = &(*at)->next)
        if (*at == &watch) {
            *at = watch.next;
            break;
        }
    watch.next = nullptr;
    watch.watched = nullptr;
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    // Read before the parent changes, because both are computed through the current parent.
    // Position and rotation are what keepWorldPose restores; scale is not adjusted.
    Vector3 p = position();
    Quaternion r = rotation();
    TheWorld().SetParent(*this, parent);
    if (keepWorldPose)
        SetPositionAndRotation(p, r);
    else
        Touch();
}

// Follows the path one child name at a time. An empty path gives this transform, and so does the
// end of a path with a trailing slash for the last object reached. The first child with a matching
// name is taken; if the rest of the path fails below it, a later sibling of the same name is not
// tried.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->object().name() == part) {
                next = c;
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(at);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

// A transform counts as a child of itself, since the walk starts at this.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

// Multiplies the scales axis by axis and leaves rotation out, so under a rotated parent with
// uneven scale it is an approximation. TransformPoint applies the full chain.
Vector3 Transform::lossyScale() const {
    return parent_ ? Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}

void Transform::SetRotation(Quaternion q) {
    // Solves parent * local = q for the local rotation. Normalizing keeps rounding errors from
    // building up over many turns.
    localRotation_ = (parent_ ? parent_->rotation().Inverse() * q : q).Normalized();
    Touch();
}

// Stores both values before a single Touch, so the change is announced once with the pose
// complete. The stored position depends on the parent alone, so the new rotation does not affect
// it.
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = (parent_ ? parent_->rotation().Inverse() * q : q).Normalized();
    Touch();
}

void Transform::Translate(Vector3 delta, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 euler, Space space) {
    Quaternion q = Quaternion::Euler(euler);
    // The side of the product picks the axes: q on the right turns about the object's own axes, q
    // on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float degrees, Space space) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    // Turns the offset from the point and adds it back. Position (2, 0, 0) turned 180 degrees
    // about the y axis through (1, 0, 0) has offset (1, 0, 0), which becomes (-1, 0, 0), so it
    // lands at the origin.
    SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(Vector3 worldPoint, Vector3 worldUp) {
    Vector3 dir = worldPoint - position();
    // A target at the object's own position gives no direction to face, so the rotation is kept.
    if (dir.Normalized() == Vector3::Zero()) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // The order is scale, rotate, move, then the same in the parent. With position (1, 0, 0),
    // scale 2 and no rotation, the point (3, 0, 0) becomes (7, 0, 0).
    Vector3 p = localPosition_ + localRotation_ * Scale(localScale_, local);
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes TransformPoint in reverse order, from the outermost parent inwards.
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 v = localRotation_.Inverse() * (p - localPosition_);
    // An axis scaled to 0 has no inverse; it gives 0 here instead of infinity, so the result stays
    // finite.
    auto inv = [](float s) { return s == 0 ? 0.0f : 1.0f / s; };
    return Scale(v, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

Vector3 Transform::TransformDirection(Vector3 local) const {
    return rotation() * local;
}
Vector3 Transform::InverseTransformDirection(Vector3 world) const {
    return rotation().Inverse() * world;
}
Vector3 Transform::TransformVector(Vector3 local) const {
    // Subtracting the transformed origin cancels the translation and leaves rotation and scale,
    // whereas TransformDirection applies rotation alone.
    return TransformPoint(local) - TransformPoint(Vector3::Zero());
}
Vector3 Transform::InverseTransformVector(Vector3 world) const {
    return InverseTransformPoint(world) - InverseTransformPoint(Vector3::Zero());
}

Matrix4 Transform::localToWorldMatrix() const {
    Matrix4 local = Matrix4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// ----------------------------------------------------------------- component

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    TheWorld().SetEnabled(*this, enabled);
}

bool Component::isActiveAndEnabled() const {
    return live_;
}

void Component::OnPostProcess(RenderTexture&, RenderTexture&) {}

// ---------------------------------------------------------------- scene object

SceneObject::SceneObject(std::string name, Scene* scene) : name_(std::move(name)), scene_(scene) {}
SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) {
    ENGINE_ASSERT(layer >= 0 && layer < 32, "layers are 0..31");
    layer_ = layer;
}

void SceneObject::SetActive(bool active) {
    TheWorld().SetActive(*this, active);
}

std::string SceneObject::path() const {
    std::string p = name_;
    // Walks from the object up and puts each parent's name in front, giving for example
    // "Root/Arm/Hand".
    for (const Transform* t = transform_.parent(); t; t = t->parent())
        p = t->object().name() + "/" + p;
    return p;
}

Component& SceneObject::Attach(std::unique_ptr<Component> c, const TypeInfo* type,
                               const detail::HookTable& hooks) {
    return TheWorld().Attach(*this, std::move(c), type, hooks);
}

Component* SceneObject::AddComponent(std::string_view typeName) {
    const TypeInfo* type = Registry::Get().Find(typeName);
    if (!type) {
        Log::Error("\"{}\" is not a component type", typeName);
        return nullptr;
    }
    // Create makes a bare component; Attach hands its ownership to the world together with its
    // type and hooks.
    return &Attach(type->Create(), type, type->hookTable());
}

std::vector<SceneObject*> Scene::rootObjects() const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->transform().parent()) out.push_back(o.get());
    return out;
}

// ------------------------------------------------------------ free functions

namespace {

bool Findable(const SceneObject& o) {
    return o.activeInHierarchy() && !o.destroyed();
}

template <class F>
void ForEachObject(F&& f) {
    World& w = TheWorld();
    // The persistent scene is added by hand after the open ones, so objects in it are found last.
    std::vector<Scene*> scenes = w.openScenes();
    scenes.push_back(&w.persistentScene());
    for (Scene* s : scenes)
        for (SceneObject* root : s->rootObjects()) {
            // Visits a parent before its children. The lambda takes itself as an argument in order
            // to recurse, and a true result from f unwinds the whole walk. Inactive and destroyed
            // objects are visited too; callers filter them with Findable.
            auto walk = [&](auto& self, SceneObject& o) -> bool {
                if (f(o)) return true;
                for (Transform* c : o.transform().children())
                    if (self(self, c->object())) return true;
                return false;
            };
            if (walk(walk, *root)) return;
        }
}

}  // namespace

SceneObject* Find(std::string_view nameOrPath) {
    SceneObject* found = nullptr;
    // A path starts at a root object: "Player/Arm/Hand" looks for a root called Player and then
    // for Arm/Hand below it. If that root lacks the rest, the search goes on to other roots of the
    // same name. A name without a slash matches at any depth.
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view rootName = nameOrPath.substr(0, nameOrPath.find('/'));
        std::string_view rest = nameOrPath.substr(nameOrPath.find('/') + 1);
        ForEachObject([&](SceneObject& o) {
            if (o.transform().parent() || o.name() != rootName) return false;
            Transform* t = o.transform().Find(rest);
            if (t && Findable(t->object())) found = &t->object();
            return found != nullptr;
        });
        return found;
    }
    ForEachObject([&](SceneObject& o) {
        if (Findable(o) && o.name() == nameOrPath) found = &o;
        return found != nullptr;
    });
    return found;
}

SceneObject* FindWithTag(std::string_view tag) {
    SceneObject* found = nullptr;
    ForEachObject([&](SceneObject& o) {
        if (Findable(o) && o.CompareTag(tag)) found = &o;
        return found != nullptr;
    });
    return found;
}

std::vector<SceneObject*> FindAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    ForEachObject([&](SceneObject& o) {
        if (Findable(o) && o.CompareTag(tag)) out.push_back(&o);
        return false;
    });
    return out;
}

std::vector<Component*> AllComponents() {
    return TheWorld().LiveComponents();
}

SceneObject& CreateObject(std::string name, Transform* parent) {
    World& w = TheWorld();
    return w.CreateObject(std::move(name), w.activeScene(), parent);
}

SceneObject* InstantiatePrefab(std::string_view prefabPath, Vector3 position, Quaternion rotation,
                               Transform* parent) {
    return Engine::current().loader().InstantiatePrefab(prefabPath, position, rotation, parent);
}

void Destroy(SceneObject& object, float delaySeconds) {
    // Zero or a negative delay goes to Destroy directly instead of through the delayed list.
    if (delaySeconds <= 0) return TheWorld().Destroy(object);
    TheWorld().DestroyLater(object, delaySeconds);
}

void Destroy(Component& component, float delaySeconds) {
    if (delaySeconds <= 0) return TheWorld().Destroy(component);
    TheWorld().DestroyLater(component, delaySeconds);
}

void KeepAcrossLoads(SceneObject& object) {
    World& w = TheWorld();
    // The whole tree moves, not just the object, because a child lives in the scene of its root. A
    // tree already in the persistent scene is left alone.
    Transform& root = object.transform().root();
    if (&root.object().scene() != &w.persistentScene())
        w.MoveToScene(root.object(), w.persistentScene());
}

}  // namespace engine

// ------------------------------------------------ component: calls and routines

namespace engine {
namespace {
Scheduler& TheScheduler() {
    return Engine::current().scheduler();
}
}  // namespace

void Component::Invoke(std::string_view method, float delaySeconds) {
    // The period of -1 marks a call that does not repeat.
    TheScheduler().Invoke(*this, method, delaySeconds, -1);
}
void Component::InvokeRepeating(std::string_view method, float delaySeconds, float periodSeconds) {
    // A negative period is raised to 0 so that it cannot be taken for the -1 that marks a single
    // call.
    TheScheduler().Invoke(*this, method, delaySeconds, std::max(0.0f, periodSeconds));
}
void Component::CancelInvoke() {
    TheScheduler().CancelInvoke(*this, "");
}
void Component::CancelInvoke(std::string_view method) {
    // An empty name does nothing here; dropping every pending call is left to the overload without
    // arguments.
    if (!method.empty()) TheScheduler().CancelInvoke(*this, method);
}
bool Component::IsInvoking(std::string_view method) const {
    return !method.empty() && TheScheduler().IsInvoking(*this, method);
}
bool Component::IsInvoking() const {
    return TheScheduler().IsInvoking(*this, "");
}

int Component::StartRoutine(Routine routine) {
    // A disabled component may still start a routine while its object is active; the call is
    // refused when the object is inactive too. The id 0 reports the refusal.
    if (!live_ && !object_->activeInHierarchy()) {
        Log::Error("{} on \"{}\" cannot start a routine while its object is inactive",
                   type_ ? type_->name() : "a component", object_->path());
        return 0;
    }
    return TheScheduler().StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(int id) {
    TheScheduler().StopRoutine(*this, id);
}
void Component::StopAllRoutines() {
    TheScheduler().StopRoutines(*this);
}

}  // namespace engine
