/*
 * Polls the loading-screen service on each tick and rewrites the label from `prefix` and the
 * percentage; with no label set it does nothing.
 */
#include "navigation/LoadingProgressLabel.h"

#include <fmt/format.h>

#include "engine/reflect.h"
#include "packages/loading_screen/LoadingScreen.h"

void LoadingProgressLabel::Reflect(engine::TypeBuilder<LoadingProgressLabel>& t) {
    t.Field("label", &LoadingProgressLabel::label, "Text label that shows the progress")
        .Field("prefix", &LoadingProgressLabel::prefix, "Text before the percentage");
}

void LoadingProgressLabel::Tick() {
    if (label) label->text = fmt::format("{}{}%", prefix, LoadingScreen::Instance().progress());
}
