/*
 * Turns trigger entries into sounds and two countdowns. OnTriggerEnter refills a countdown and
 * shows its visual; Tick then runs it down and hides the visual at zero. Start must run first,
 * because it hides both visuals and learns the flash's peak alpha.
 */
#include "level/DriveFeedback.h"

#include <algorithm>

#include "engine/reflect.h"
#include "engine/time.h"

void DriveFeedback::Reflect(engine::TypeBuilder<DriveFeedback>& t) {
    t.Field("checkpointSound", &DriveFeedback::checkpointSound, "Played as a checkpoint is taken")
        .Field("respawnSound", &DriveFeedback::respawnSound, "Played as a death zone is entered")
        .Field("goalSound", &DriveFeedback::goalSound, "Played at the goal")
        .Field("sign", &DriveFeedback::sign, "Shown for a moment after a checkpoint")
        .Field("flash", &DriveFeedback::flash, "Flashes and fades after a respawn")
        .Field("signSeconds", &DriveFeedback::signSeconds, "How long the sign shows, s")
        .Field("flashSeconds", &DriveFeedback::flashSeconds, "How long the flash fades, s");
}

void DriveFeedback::Start() {
    if (flash) {
        // An image already fully transparent keeps the default peak, since a peak of 0 would make
        // the flash invisible.
        if (flash->color.a > 0) flashAlpha_ = flash->color.a;
        flash->color.a = 0;
        flash->object().SetActive(false);
    }
    if (sign) sign->SetActive(false);
}

void DriveFeedback::OnTriggerEnter(engine::Collider& other) {
    const engine::SceneObject& zone = other.object();
    if (zone.CompareTag("checkpoint")) {
        if (checkpointSound) checkpointSound->Play();
        if (sign) sign->SetActive(true);
        signLeft_ = signSeconds;
    } else if (zone.CompareTag("death")) {
        // A vehicle with more than one collider enters a zone once per collider.
        if (respawnSound && flashLeft_ < flashSeconds - 0.1f) respawnSound->Play();
        if (flash) flash->object().SetActive(true);
        // Set after the sound check: the first collider finds a low value and plays, the second
        // finds 0.6, not under 0.5, and stays silent.
        flashLeft_ = flashSeconds;
    } else if (zone.CompareTag("goal")) {
        if (goalSound) goalSound->Play();
    }
}

void DriveFeedback::Tick() {
    float dt = engine::Time::deltaTime();
    if (signLeft_ > 0 && (signLeft_ -= dt) <= 0 && sign) sign->SetActive(false);
    if (flashLeft_ > 0) {
        // Clamped so that the end is exactly 0, which the equality test below relies on.
        flashLeft_ = std::max(0.0f, flashLeft_ - dt);
        if (flash) {
            // Linear fade: with peak 0.85 and 0.3 s of 0.6 s left, alpha is 0.425. The lower bound
            // prevents a division by zero.
            flash->color.a = flashAlpha_ * flashLeft_ / std::max(flashSeconds, 1e-3f);
            if (flashLeft_ == 0) flash->object().SetActive(false);
        }
    }
}
