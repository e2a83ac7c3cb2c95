// The speed-dependent edge blur: a camera effect that measures how fast its camera moves
// along its view and smears the image's edges over successive frames the faster it goes,
// in a ring between an inner and an outer radius round a centre point.
//
// Every physics step it measures the speed (only motion along the view counts, forwards
// or backwards); after the camera renders it mixes the new image into an accumulation
// image through content/shaders/MotionBlurEdge.glsl and shows that.
#pragma once

#include <memory>

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scene.h"
#include "packages/image_effects/ImageEffectBase.h"

class MotionBlurEdge final : public ImageEffectBase {
  public:
    static void Reflect(engine::TypeBuilder<MotionBlurEdge>& t);
    MotionBlurEdge() : ImageEffectBase("MotionBlurEdge") {}

    float blurAmount = 0.8f;  // strength at full speed, 0 none .. 1 strongest
    // Radii of the ring, in half image heights; kept within 0.01..10 at every render.
    float endRadius = 0.5f;
    float startRadius = 0.2f;
    // Metres per second where the blur starts and where it is full; each physics step a
    // negative maxSpeed becomes 0 and minSpeed is kept within 0..maxSpeed.
    float minSpeed = 10;
    float maxSpeed = 60;
    // The ring's centre from the image centre, in image widths and heights.
    float centerOffsetX = 0;
    float centerOffsetY = 0;
    float transitionCurve = 1;  // shape of the ramp from the inner to the outer radius
    bool debugView = false;     // the shader's debug variant: the ring in red and green

    void Init() override;
    void FixedTick() override;
    void OnPostProcess(engine::RenderTexture& source, engine::RenderTexture& destination) override;
    void OnDisable() override;
    void DumpState(engine::DumpWriter& out) const override;  // speed, speedFactor

  private:
    // The ring's centre and ramp for the shader: centre in pixels, then z and w such that
    // distance × z - w runs from 0 at the inner radius to 1 at the outer.
    engine::Vector4 CenterPos(float width, float height);

    float speedFactor = 0;  // 0..1, where the speed lies between minSpeed and maxSpeed
    float speed = 0;        // m/s along the view, at the last physics step
    engine::Vector3 lastPos;
    engine::Ref<engine::Transform> myTransform;
    std::shared_ptr<engine::RenderTexture> accumTexture;  // the frames so far
    bool warnedRadii_ = false;
};
