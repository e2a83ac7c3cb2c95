#include "level/time.h"

void time::Start() {
    engine::AnimationState* button = anim->State("Button");
    ENGINE_ASSERT(button, "the animation of a `time` component has no \"Button\" state");
    button->time = 0;
}

void time::Reflect(engine::TypeBuilder<class time>& t) {
    t.Field("anim", &time::anim, "Its \"Button\" state is rewound at the start");
}
