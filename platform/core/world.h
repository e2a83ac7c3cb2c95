// The open scenes and the lifecycle of their objects and components: creation, activation,
// the tick lists, and destruction at the end of the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene.h"

namespace engine {

class Engine;

class World {
  public:
    explicit World(Engine& engine);
    ~World();
    // Closes every scene, the kept-across-loads one last.
    void CloseAll();

    // ----- scenes
    // A new open scene. A staged scene is being built by a background load: its objects get
    // no hooks until Activate.
    Scene& CreateScene(std::string name, int buildIndex, bool staged = false);
    // Runs the hooks of every object of a staged scene, as if its objects had just appeared.
    void Activate(Scene& scene);
    // Destroys every object of the scene (OnDisable, OnDestroy) and forgets the scene.
    void CloseScene(Scene& scene);
    // Every open scene but the one that keeps objects across loads.
    std::vector<Scene*> openScenes() const;
    Scene& activeScene();
    void SetActiveScene(Scene& scene) { active_ = &scene; }
    Scene& persistentScene() { return *persistent_; }
    bool IsStaged(const Scene& scene) const;

    // ----- objects and components
    SceneObject& CreateObject(std::string name, Scene& scene, Transform* parent);
    Component& Attach(SceneObject& object, std::unique_ptr<Component> c, const TypeInfo* type,
                      const detail::HookTable& hooks);
    // Runs the hooks an object (and its children) is due, after it was built out of play.
    void Wake(SceneObject& object) { RefreshTree(object); }
    void SetActive(SceneObject& object, bool active);
    void SetEnabled(Component& c, bool enabled);
    void SetParent(Transform& t, Transform* parent);
    void MoveToScene(SceneObject& root, Scene& scene);
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    // Destroy after `delay` seconds of game time. Each object and component keeps one
    // pending delayed destroy, the earliest asked for: a later request changes nothing, an
    // earlier one replaces it, so a prop that asks every frame (also while the game is
    // paused) holds one timer.
    void DestroyLater(SceneObject& object, float delay);
    void DestroyLater(Component& component, float delay);
    // Step 7: frees what was destroyed during the frame.
    void FlushDestroyed();

    // ----- the frame's hooks
    void RunStarts();
    void RunFixedTicks();
    void RunTicks();
    void RunLateTicks();
    // One GUI pass: `each` is called for every component with an OnGui (it runs the hook).
    void RunGui(const std::function<void(Component&)>& each);
    // Runs one of `c`'s hooks (or an operation called on it). A missing reference used
    // inside stops `c` with one error line naming its object, type and field; the caller
    // goes on.
    template <class F>
    void Guard(Component& c, F&& hook) {
        try {
            hook();
        } catch (const MissingReference& e) {
            Stop(c, e);
        }
    }
    void Stop(Component& c, const MissingReference& e);

    // Every live component, in scene order.
    std::vector<Component*> LiveComponents() const;
    size_t tickCount() const { return lists_[1].size(); }

  private:
    enum List { kFixed, kTick, kLate, kGui, kListCount };
    void Refresh(Component& c);
    void RefreshTree(SceneObject& o);
    void UpdateHierarchyActive(SceneObject& o, bool parentActive);
    void Insert(Component& c);
    void Remove(Component& c);
    void RunList(List list);
    void Compact(List list);
    void MarkDestroyed(SceneObject& o);
    template <class T>
    void DestroyLater(T& target, uint64_t& timer, double& due, float delay);
    bool IsLiveScene(const Scene& s) const;

    Engine& engine_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* persistent_ = nullptr;
    Scene* active_ = nullptr;
    std::vector<Scene*> staged_;
    std::vector<detail::TickEntry> lists_[kListCount];
    bool holes_[kListCount] = {};
    int iterating_[kListCount] = {};
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> destroyedObjects_;
    std::vector<Component*> destroyedComponents_;
};

}  // namespace engine
