// The edge blur: speed along the view each physics step, the accumulation at each render.
#include "vehicle/MotionBlurEdge.h"

#include <algorithm>
#include <cmath>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/time.h"

namespace {
constexpr float kMinRadius = 0.01f, kMaxRadius = 10;
// Pixels: the narrowest ring the shader is given, for radii set equal.
constexpr float kMinRingWidth = 1e-3f;
}  // namespace

void MotionBlurEdge::Reflect(engine::TypeBuilder<MotionBlurEdge>& t) {
    ReflectEffect(t);
    t.Field("blurAmount", &MotionBlurEdge::blurAmount, "Blur at full speed, 0..1");
    t.Field("endRadius", &MotionBlurEdge::endRadius, "Outer radius, half image heights");
    t.Field("startRadius", &MotionBlurEdge::startRadius, "Inner radius, half image heights");
    t.Field("minSpeed", &MotionBlurEdge::minSpeed, "m/s where the blur starts");
    t.Field("maxSpeed", &MotionBlurEdge::maxSpeed, "m/s where the blur is full");
    t.Field("centerOffsetX", &MotionBlurEdge::centerOffsetX, "Ring centre offset, image widths");
    t.Field("centerOffsetY", &MotionBlurEdge::centerOffsetY, "Ring centre offset, image heights");
    t.Field("transitionCurve", &MotionBlurEdge::transitionCurve, "Shape of the ring's ramp");
    t.Field("debugView", &MotionBlurEdge::debugView, "Show the ring instead of the blur");
}

void MotionBlurEdge::Init() {
    myTransform = &transform();
}

void MotionBlurEdge::FixedTick() {
    // The upper limit is fixed first because std::clamp needs its low bound not to exceed its high
    // one.
    if (maxSpeed < 0) maxSpeed = 0;
    minSpeed = std::clamp(minSpeed, 0.0f, maxSpeed);
    engine::Vector3 position = myTransform->position();
    engine::Vector3 moved = position - lastPos;
    // Speed comes from the distance moved since the last step, projected on the view direction.
    // Sideways motion counts for nothing, and reversing blurs as much as driving forward.
    speed = std::fabs(engine::Dot(myTransform->forward(), moved)) / engine::Time::deltaTime();
    lastPos = position;
    // With limits of 10 and 40 m/s, a speed of 25 gives 0.5. Equal limits would divide by zero, so
    // they mean no blur.
    speedFactor =
        minSpeed == maxSpeed ? 0.0f : engine::Clamp01((speed - minSpeed) / (maxSpeed - minSpeed));
}

// Returns the centre in pixels, then 1 / ring and inner / ring, so that distance * z - w runs from
// 0 at the inner radius to 1 at the outer. For a height of 1000 and radii 0.2 and 1, the ring
// spans 100 to 500 pixels, and a distance of 300 gives 0.75 - 0.25 = 0.5.
engine::Vector4 MotionBlurEdge::CenterPos(float width, float height) {
    float outer = endRadius * height * 0.5f, inner = startRadius * height * 0.5f;
    float ring = outer - inner;
    if (std::fabs(ring) < kMinRingWidth) {
        // Equal radii would divide by zero: the ring becomes a hard edge at that radius.
        if (!warnedRadii_)
            engine::Log::Error("MotionBlurEdge on \"{}\": startRadius must differ from endRadius",
                               object().path());
        // The flag limits the message to one per component, since this runs at every render.
        warnedRadii_ = true;
        ring = kMinRingWidth;
    }
    return {(centerOffsetX + 0.5f) * width, (centerOffsetY + 0.5f) * height, 1 / ring,
            inner / ring};
}

void MotionBlurEdge::OnPostProcess(engine::RenderTexture& source,
                                   engine::RenderTexture& destination) {
    const int w = source.width(), h = source.height();
    if (!accumTexture || accumTexture->width() != w || accumTexture->height() != h) {
        // A new size starts from the image of this frame, so nothing stale is mixed in.
        if (accumTexture) accumTexture->Release();
        accumTexture = engine::RenderTexture::Create(w, h, 0);
        engine::Graphics::Blit(source, *accumTexture);
    }
    if (debugView) {
        // Both keywords are set each time because they are shared shader state: enabling one does
        // not turn the other off.
        engine::Shader::EnableKeyword("MOTIONBLUREDGE_DEBUG");
        engine::Shader::DisableKeyword("MOTIONBLUREDGE_NORMAL");
    } else {
        engine::Shader::EnableKeyword("MOTIONBLUREDGE_NORMAL");
        engine::Shader::DisableKeyword("MOTIONBLUREDGE_DEBUG");
    }
    // The limits are written back to the fields and must be applied before CenterPos reads them.
    endRadius = std::clamp(endRadius, kMinRadius, kMaxRadius);
    startRadius = std::clamp(startRadius, kMinRadius, kMaxRadius);

    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    engine::Shader::SetGlobalVector("_WindowsCorrection", {fw, fh, 0, 0});
    engine::Material& m = material();
    m.SetTexture("_MainTex", accumTexture);
    // With blurAmount 0.8 and speedFactor 0.5 this is 0.6; at or below minSpeed it is 1.
    m.SetFloat("_AccumOrig", 1 - blurAmount * speedFactor);
    m.SetVector("_CenterPos", CenterPos(fw, fh));
    m.SetFloat("_TransitionCurve", transitionCurve);

    // The frame is drawn into the accumulation first and the result copied out, so the texture
    // carries over to the next render.
    engine::Graphics::Blit(source, *accumTexture, m);
    engine::Graphics::Blit(*accumTexture, destination);
}

void MotionBlurEdge::OnDisable() {
    ImageEffectBase::OnDisable();
    if (accumTexture) accumTexture->Release();
    // Dropping the reference makes the next render create a new texture, so the image from before
    // the pause does not reappear.
    accumTexture.reset();
}

void MotionBlurEdge::DumpState(engine::DumpWriter& out) const {
    out.Set("speed", speed);
    out.Set("speedFactor", speedFactor);
}
