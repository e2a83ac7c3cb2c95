// Camera effects' shared start check and material.
#include "packages/image_effects/ImageEffectBase.h"

#include "engine/log.h"

// Reads `shader` only when no material is held, so a name changed later takes effect only after
// OnDisable has dropped the current one.
engine::Material& ImageEffectBase::material() {
    if (!material_) material_ = std::make_unique<engine::Material>(engine::Shader::Find(shader));
    return *material_;
}

void ImageEffectBase::Start() {
    if (!engine::SupportsImageEffects()) {
        engine::Log::Info("{} on \"{}\": this device runs no camera effects; it is off",
                          type().name(), object().path());
        SetEnabled(false);
        return;
    }
    // A null result means there is no shader of that name; it is tested before isSupported, and
    // again to pick the wording of the log line.
    const engine::Shader* s = engine::Shader::Find(shader);
    if (s && s->isSupported()) return;
    engine::Log::Error("{} on \"{}\": the shader \"{}\" {}; the effect is off", type().name(),
                       object().path(), shader,
                       s ? "is not supported on this device" : "is not there");
    SetEnabled(false);
}

void ImageEffectBase::OnDisable() {
    material_.reset();
}
