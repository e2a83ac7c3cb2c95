// Prop animations that start on the player's first touch: the animator is switched off
// when the prop starts and on when the object tagged "Player" touches it. `Anim` to `Anim6`
// react to a trigger overlap, `AnimB` to a solid collision.
#pragma once

#include "engine/animation.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"

enum class TouchKind { Trigger, Collision };

template <TouchKind kTouch>
class FirstTouchAnimation : public engine::Component {
  public:
    void Start() override { myAnimation->SetEnabled(false); }

    void OnTriggerEnter(engine::Collider& other) override {
        if constexpr (kTouch == TouchKind::Trigger) Touched(other.object());
    }
    void OnCollisionEnter(const engine::Collision& collision) override {
        if constexpr (kTouch == TouchKind::Collision) Touched(*collision.object);
    }

    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Field("myAnimation", &FirstTouchAnimation::myAnimation, "Starts on the first touch")
            .Required();
    }

  private:
    void Touched(const engine::SceneObject& other) {
        if (other.CompareTag("Player")) myAnimation->SetEnabled(true);
    }

    engine::Ref<engine::Animator> myAnimation;  // set in the scene
};

class Anim final : public FirstTouchAnimation<TouchKind::Trigger> {};
class Anim2 final : public FirstTouchAnimation<TouchKind::Trigger> {};
class Anim3 final : public FirstTouchAnimation<TouchKind::Trigger> {};
class Anim4 final : public FirstTouchAnimation<TouchKind::Trigger> {};
class Anim5 final : public FirstTouchAnimation<TouchKind::Trigger> {};
class Anim6 final : public FirstTouchAnimation<TouchKind::Trigger> {};
class AnimB final : public FirstTouchAnimation<TouchKind::Collision> {};
