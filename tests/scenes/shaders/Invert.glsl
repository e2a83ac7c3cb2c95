// Test effect: the image turned to its negative by _Amount (half way with INVERT_HALF).
in vec2 vUv;
uniform sampler2D _MainTex;
uniform float _Amount;
out vec4 fragColor;
void main() {
    vec3 c = texture(_MainTex, vUv).rgb;
#ifdef INVERT_HALF
    float amount = 0.5 * _Amount;
#else
    float amount = _Amount;
#endif
    fragColor = vec4(mix(c, 1.0 - c, amount), 1.0);
}
