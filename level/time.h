// `time`: rewinds the "Button" animation of an animation player when it starts.
//
// The class shares its name with the C library's time(), which hides it in the global
// namespace: name the type as `class time` where a type is expected.
#pragma once

#include "engine/animation.h"
#include "engine/reflect.h"
#include "engine/scene.h"

class time final : public engine::Component {
  public:
    engine::Ref<engine::Animation> anim;

    void Start() override;

    static void Reflect(engine::TypeBuilder<class time>& t);
};
