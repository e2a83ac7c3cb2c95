// Scene files and prefabs: the build list, reading JSON scenes through the component
// registry, and loading them at once or in the background. The format is described in
// docs/scene-format.md.
#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "platform/core/content_file.h"

namespace engine {

class Engine;
class Scene;
class Transform;

// What one load may build: objects nest at most this deep (a root is at depth 1), one load
// (a scene with its prefabs, or one prefab instance) makes at most this many objects, and
// prefabs hold prefabs at most this deep. A file past them is refused with one line.
constexpr int kMaxObjectDepth = 100;
constexpr int kMaxObjectsPerLoad = 100000;
// What an object's "position" (metres from its parent), "scale" and "rotation" (Euler
// degrees, or the parts of a quaternion) take: the game's levels span a few kilometres.
inline constexpr NumberRange kPositionRange{-1e5, 1e5};
inline constexpr NumberRange kScaleRange{-1e4, 1e4};
inline constexpr NumberRange kRotationRange{-1e5, 1e5};
constexpr int kMaxPrefabNesting = 8;

class SceneLoader {
  public:
    explicit SceneLoader(Engine& engine);
    ~SceneLoader();

    // Reads content/build.json. False, with the errors logged, when it is missing or bad.
    bool LoadBuildList();
    const std::vector<std::string>& buildNames() const { return names_; }
    // The build index the game opens on: the list's "start" scene, else 0.
    int startIndex() const { return startIndex_; }
    int IndexOf(std::string_view name) const;
    // Plays `file` wherever the build-list scene `index` is asked for.
    void OverrideScene(int index, std::filesystem::path file);
    // Where the scene of that build index lives on disk.
    std::filesystem::path FileOf(int index) const;

    // A background load that failed before it began (unknown scene).
    static std::shared_ptr<AsyncLoad> FailedLoad();

    // Requests (applied at the start of the next frame).
    void Request(int index, LoadMode mode, std::shared_ptr<AsyncLoad> async);
    void Unload(std::string_view name);
    // Step 2: applies requests made during the last frame and advances background loads.
    void ApplyRequests();
    bool busy() const { return !requests_.empty() || !running_.empty(); }

    // Loads a scene now (tests and the runner's first scene). Null with errors logged when
    // the file cannot be loaded; the open scenes are then untouched.
    Scene* LoadNow(int index, LoadMode mode);
    Scene* LoadFileNow(const std::filesystem::path& file, std::string name, int index,
                       LoadMode mode);

    SceneObject* InstantiatePrefab(std::string_view prefabPath, Vector3 position,
                                   Quaternion rotation, Transform* parent);

    // Builds the objects of a parsed scene into a staged scene. Null (errors logged) on bad
    // data; nothing of the scene is left behind then.
    Scene* Build(const ParsedFile& file, std::string name, int index);

  private:
    int singleLoads_ = 0;  // scenes that replaced the open ones, the first included
    struct Running {
        int index;
        LoadMode mode;
        std::shared_ptr<AsyncLoad> async;
        std::future<ParsedFile> parse;
        int stage = 0;
        Scene* built = nullptr;
    };
    void Finish(Scene& scene, LoadMode mode);
    bool Advance(Running& r);  // true when finished
    int ReadStartScene(const Json& doc, const std::filesystem::path& file) const;

    Engine& engine_;
    std::vector<std::string> names_;
    std::vector<std::filesystem::path> files_;
    int startIndex_ = 0;
    std::map<int, std::filesystem::path> overrides_;
    std::vector<Running> requests_;
    std::vector<Running> running_;
    std::vector<std::string> unloads_;
    std::map<std::string, Json> prefabCache_;
};

}  // namespace engine
