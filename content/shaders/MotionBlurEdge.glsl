// Edge blur at speed (the MotionBlurEdge camera effect). Drawn from the frame just rendered
// over the accumulation image and mixed by alpha: inside the inner radius the new frame
// replaces the accumulation; toward the outer radius less and less of it does, down to
// _AccumOrig, so edges smear over the frames. At _AccumOrig 1 there is no blur at all.
#pragma blend alpha
in vec2 vUv;
uniform sampler2D _MainTex;       // the frame just drawn
uniform float _AccumOrig;         // share of the new frame at and beyond the outer radius
uniform vec4 _CenterPos;          // ring centre (pixels); z = 1 / (Re - Rs), w = Rs / (Re - Rs)
uniform float _TransitionCurve;   // > 1 keeps the blur toward the outer edge
uniform vec4 _WindowsCorrection;  // image width and height, pixels
out vec4 fragColor;
void main() {
    vec2 pixel = vUv * _WindowsCorrection.xy;
    float ring = clamp(length(pixel - _CenterPos.xy) * _CenterPos.z - _CenterPos.w, 0.0, 1.0);
    ring = pow(ring, max(_TransitionCurve, 0.0001));
    float fresh = mix(1.0, _AccumOrig, ring);
#ifdef MOTIONBLUREDGE_DEBUG
    // Red where the ring blurs, green for how much of the old image stays.
    fragColor = vec4(ring, 1.0 - fresh, 0.0, 1.0);
#else
    fragColor = vec4(texture(_MainTex, vUv).rgb, fresh);
#endif
}
