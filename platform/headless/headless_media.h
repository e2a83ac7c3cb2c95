// The recording renderer and sound backend together, installed on an engine as its
// presentation model: what the runner and tests use. Make it before the engine (it must
// outlive it) and install it once the engine exists.
#pragma once

#include "platform/core/engine.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/recording_renderer.h"
#include "platform/media/media.h"

namespace engine {

struct HeadlessMedia {
    RecordingRenderer renderer;
    RecordingAudio audio;
    MediaSystem& Install(Engine& engine) { return MediaSystem::Install(engine, &renderer, &audio); }
};

}  // namespace engine
