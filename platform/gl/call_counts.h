// Counts of the GL calls that cost a driver the most per call: texture, sampler and
// program binds and uniform calls. The renderer zeroes them at each frame's start and
// reports them in its stats (the developer overlay, tests and bench_quality read them).
#pragma once

#include <cstdint>

namespace gl {

struct CallCounts {
    int64_t textureBinds = 0;   // a texture bound to a unit
    int64_t samplerBinds = 0;   // a sampler object bound to a unit
    int64_t programBinds = 0;   // glUseProgram
    int64_t uniformCalls = 0;   // glUniform* (a uniform buffer's upload is not one)
    int64_t bufferUploads = 0;  // vertex, instance and uniform buffer data sent to the GPU
};

// The counts of the running frame (one GL thread draws).
inline CallCounts& Calls() {
    static CallCounts counts;
    return counts;
}

}  // namespace gl
