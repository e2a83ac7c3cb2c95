// Level-end zones: when a collider whose object carries the zone's tag enters, the result
// scene is loaded by name at once, replacing the level.
#pragma once

#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/scenes.h"

struct LevelEndClass {
    const char* tag;    // of the entering collider's object, compared exactly
    const char* scene;  // loaded by name
};

template <const LevelEndClass& K>
class LevelEndTrigger : public engine::Component {
  public:
    void OnTriggerEnter(engine::Collider& other) override {
        if (other.object().CompareTag(K.tag)) engine::SceneManager::LoadScene(K.scene);
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>&) {}
};

inline constexpr LevelEndClass kLL{"End", "Game Over"};
inline constexpr LevelEndClass kLLB{"End", "Game Over B"};
inline constexpr LevelEndClass kLLBTT{"End", "Game Over BTT"};
inline constexpr LevelEndClass kLLBWin1{"Player", "Win"};
inline constexpr LevelEndClass kLLBWin2{"Player", "WinTT"};

class LL final : public LevelEndTrigger<kLL> {};
class LLB final : public LevelEndTrigger<kLLB> {};
class LLBTT final : public LevelEndTrigger<kLLBTT> {};
class LLBWin1 final : public LevelEndTrigger<kLLBWin1> {};
class LLBWin2 final : public LevelEndTrigger<kLLBWin2> {};
