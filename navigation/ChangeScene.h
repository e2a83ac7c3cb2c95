// Menu buttons that change to a named scene: a button's click calls ChangeToScene with the
// scene's name, bound in the scene file. The four classes differ only in the pause before
// the load (game time, so it stands still while the game is paused).
#pragma once

#include <string>

#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/scene.h"

struct SceneChangeClass {
    float delaySeconds;  // 0: the load is asked for at once, not through a routine
};

template <const SceneChangeClass& K>
class SceneChangeButton : public engine::Component {
  public:
    void ChangeToScene(std::string sceneToChangeTo);

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Method("ChangeToScene", &SceneChangeButton::ChangeToScene);
    }

  private:
    engine::Routine DoChangeScene(std::string sceneToChangeTo, float delay);
};

// A plain load of `scene` in place of the open scenes, at the start of the next frame.
void LoadSceneByName(const std::string& scene);

template <const SceneChangeClass& K>
void SceneChangeButton<K>::ChangeToScene(std::string sceneToChangeTo) {
    if (K.delaySeconds > 0)
        StartRoutine(DoChangeScene(std::move(sceneToChangeTo), K.delaySeconds));
    else
        LoadSceneByName(sceneToChangeTo);
}

template <const SceneChangeClass& K>
engine::Routine SceneChangeButton<K>::DoChangeScene(std::string sceneToChangeTo, float delay) {
    co_await engine::WaitForSeconds(delay);
    LoadSceneByName(sceneToChangeTo);
}

inline constexpr SceneChangeClass kChangeScene{0.3f};
inline constexpr SceneChangeClass kChangeScene22{0.2f};
inline constexpr SceneChangeClass kChangeScene1{0};
inline constexpr SceneChangeClass kChangeSTT{0};

class ChangeScene final : public SceneChangeButton<kChangeScene> {};
class ChangeScene22 final : public SceneChangeButton<kChangeScene22> {};
class ChangeScene1 final : public SceneChangeButton<kChangeScene1> {};
class ChangeSTT final : public SceneChangeButton<kChangeSTT> {};
