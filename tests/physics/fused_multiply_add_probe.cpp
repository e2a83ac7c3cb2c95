// Built with contraction on (and FMA allowed on x86-64) so that the fused multiply-add check
// is shown to find one where there is one.
float FusedMultiplyAddProbe(float a, float b, float c) {
    return a * b + c;
}
