/*
 * Looks up the "Button" state once at Start and sets its time to 0; without that state it logs one
 * error and changes nothing.
 */
#include "level/time.h"

#include "engine/log.h"

void time::Start() {
    engine::AnimationState* button = anim->State("Button");
    if (!button) {
        engine::Log::Error("time on \"{}\": the animation of \"{}\" has no \"Button\" state",
                           object().path(), anim->object().path());
        return;
    }
    button->time = 0;
}

void time::Reflect(engine::TypeBuilder<class time>& t) {
    t.Field("anim", &time::anim, "Its \"Button\" state is rewound at the start").Required();
}
