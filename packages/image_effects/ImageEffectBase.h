// The base of camera effects: it names the effect's shader and owns the material made from
// it. An effect that cannot run switches itself off when it starts (with one log line): on
// a device without camera effects, and when its shader is missing or not supported here.
#pragma once

#include <memory>
#include <string>

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scene.h"

class ImageEffectBase : public engine::Component {
  public:
    // The effect's shader, by name: a file content/shaders/<shader>.glsl, or a built-in one.
    std::string shader;

    // The material of `shader`, made on first use and kept until the effect is switched off.
    engine::Material& material();
    bool hasMaterial() const { return material_ != nullptr; }

    void Start() override;
    // Drops the material; a derived effect that overrides this calls it first.
    void OnDisable() override;

  protected:
    explicit ImageEffectBase(std::string defaultShader) : shader(std::move(defaultShader)) {}
    template <class T>
    static void ReflectEffect(engine::TypeBuilder<T>& t) {
        t.Field("shader", &ImageEffectBase::shader, "Shader name (content/shaders/<name>.glsl)");
    }

  private:
    std::unique_ptr<engine::Material> material_;
};
