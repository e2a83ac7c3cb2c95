/*
 * Plays one of two clips through a shared source. Each handler checks the source and its own clip,
 * so an unset clip silences only its own event.
 */
#include "menus/BSOKAY.h"

#include "engine/log.h"
#include "engine/reflect.h"

void BSOKAY::Reflect(engine::TypeBuilder<BSOKAY>& t) {
    t.Field("new1", &BSOKAY::new1, "Audio source that plays the sounds")
        .Field("hover1", &BSOKAY::hover1, "Sound of a pointer entering a button")
        .Field("click1", &BSOKAY::click1, "Sound of a click");
    t.Method("HoverAudio", &BSOKAY::HoverAudio).Method("ClickAudio", &BSOKAY::ClickAudio);
}

void BSOKAY::Start() {
    // Only the source is reported; an unset clip stays silent without a log line.
    if (!new1)
        engine::Log::Error("BSOKAY on \"{}\": new1 (an audio source) is not set", object().path());
}

void BSOKAY::HoverAudio() {
    if (new1 && hover1) new1->PlayOneShot(hover1);
}

void BSOKAY::ClickAudio() {
    if (new1 && click1) new1->PlayOneShot(click1);
}
