// Menu button sounds: a button's pointer-enter event calls HoverAudio, its click
// ClickAudio. Each plays once on the source beside what it already plays, so quick clicks
// overlap.
#pragma once

#include "engine/audio.h"
#include "engine/scene.h"

class BSOKAY : public engine::Component {
  public:
    engine::Ref<engine::AudioSource> new1;  // plays both sounds
    engine::AudioClipRef hover1;            // a pointer enters a button
    engine::AudioClipRef click1;            // a button is clicked

    void HoverAudio();
    void ClickAudio();

    // Reports a missing source once; the sounds are then left out.
    void Start() override;
    static void Reflect(engine::TypeBuilder<BSOKAY>& t);
};
