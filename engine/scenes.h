// Scene management and the application: the build list, loading scenes by name or build
// index (single or additive, at once or in the background), quitting, opening addresses.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scene;

enum class LoadMode { Single, Additive };

// A background load. Progress runs from 0 to 0.9 while the scene is read and built, stays at
// 0.9 while activation is held back, and is 1 once the scene is in play.
class AsyncLoad {
  public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    // With activation held back the built scene waits, unseen, until it is allowed.
    bool allowActivation() const { return allowActivation_; }
    void SetAllowActivation(bool allow) { allowActivation_ = allow; }
    // True when the load failed (unknown scene, bad file); isDone is then true as well.
    bool failed() const { return failed_; }
    // Gives the load up: whatever it built is thrown away at the start of the next frame and
    // it never activates. isDone and failed become true then.
    void Abandon() { abandoned_ = true; }
    bool abandoned() const { return abandoned_; }
    const std::string& sceneName() const { return sceneName_; }

  private:
    friend class SceneLoader;
    float progress_ = 0;
    bool done_ = false;
    bool allowActivation_ = true;
    bool failed_ = false;
    bool abandoned_ = false;
    std::string sceneName_;
};

namespace SceneManager {

// The scenes of content/build.json, in build order (build index = position).
int buildSceneCount();
// Name of the build-list scene at `index` ("" when out of range); index of a name (-1).
std::string BuildSceneName(int index);
int BuildIndexOf(std::string_view name);

// Loads take effect at the start of the next frame. A single load replaces every open
// scene (objects kept across loads stay); an additive one adds a scene. An unknown name or
// index is an error line and loads nothing.
void LoadScene(std::string_view name, LoadMode mode = LoadMode::Single);
void LoadScene(int buildIndex, LoadMode mode = LoadMode::Single);
std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name, LoadMode mode = LoadMode::Single);
std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex, LoadMode mode = LoadMode::Single);
// Closes an additively loaded scene at the end of this frame.
void UnloadScene(std::string_view name);

// The scene new objects go to; the first of a single load.
Scene& activeScene();
std::vector<Scene*> openScenes();

}  // namespace SceneManager

namespace Application {

// Ends the game at the end of this frame.
void Quit();
bool quitRequested();
// Opens an outside address with the platform's handler (the headless runner records it).
// Only http and https addresses with a host, mailto with a recipient (and only the fields
// to, subject and body) and the second store's app links ("amzn://apps/android?asin=" and
// an id) are opened, holding only the characters an address may (no spaces, control bytes
// or bytes past ASCII: platform/core/url_rule.h); others are refused with an error line.
void OpenURL(std::string_view url);
// Where the game's data lives (the content/ folder).
const std::string& contentPath();

// Whether the app is in front. On a phone it goes to the background when another app
// comes up or the screen goes off: the game stops drawing, game time and sound stand
// still and the stored settings are saved; when it comes back, it goes on from there.
bool inFront();
// Called on the frame loop each time the app goes to the background (false: before it
// stops, so a level can put up its pause menu) or comes back (true). Returns an id for
// RemoveFocusHandler; a component adds its handler when enabled and removes it when
// disabled.
using FocusHandler = std::function<void(bool inFront)>;
int AddFocusHandler(FocusHandler handler);
void RemoveFocusHandler(int id);

}  // namespace Application
}  // namespace engine
