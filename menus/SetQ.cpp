/*
 * Forwards the index to the engine's quality settings and keeps no state of its own.
 */
#include "menus/SetQ.h"

#include "engine/reflect.h"
#include "engine/rendering.h"

void SetQ::Reflect(engine::TypeBuilder<SetQ>& t) {
    t.Method("SetQuality", &SetQ::SetQuality);
}

void SetQ::SetQuality(int32_t qualityIndex) {
    engine::QualitySettings::SetQualityLevel(qualityIndex, true);
}
