#include "navigation/LevelRecord.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/scenes.h"
#include "engine/time.h"
#include "navigation/BackKeys.h"
#include "packages/loading_screen/LoadingScreen.h"

std::string LevelRecord::level;
std::string LevelRecord::menu;
std::string LevelRecord::title;
float LevelRecord::seconds = 0;

void LevelRecord::Reflect(engine::TypeBuilder<LevelRecord>& t) {
    t.Field("levelMenu", &LevelRecord::levelMenu, "Scene the level is chosen from")
        .Field("levelTitle", &LevelRecord::levelTitle, "Name shown on the result screens");
}

void LevelRecord::Start() {
    level = object().scene().name();
    menu = levelMenu;
    title = levelTitle.empty() ? level : levelTitle;
    seconds = 0;
    samples_.clear();
    // Room for ten minutes of driving, so recording allocates nothing per frame.
    samples_.reserve(static_cast<size_t>(600.0f / engine::Time::fixedDeltaTime()) + 1);
    ghost_ = LoadGhost(level);
}

void LevelRecord::FixedTick() {
    if (stopped_) return;
    const engine::Transform& t = object().transform();
    samples_.push_back({t.position(), t.rotation()});
}

void LevelRecord::Tick() {
    if (!stopped_) seconds += engine::Time::deltaTime();
}

void LevelRecord::OnTriggerEnter(engine::Collider& other) {
    if (stopped_ || !other.object().CompareTag("goal")) return;
    stopped_ = true;
    if (ghost_ && ghost_->seconds <= seconds) return;
    GhostRun run;
    run.build = GhostBuildVersion();
    run.content = GhostContentVersion(level);
    run.level = level;
    run.fixedStep = engine::Time::fixedDeltaTime();
    run.seconds = seconds;
    run.samples = std::move(samples_);
    samples_.clear();
    if (StoreGhost(run)) {
        engine::Log::Info("ghost {}: best run of level {} stored ({})", GhostFileName(level), level,
                          FormatDriveTime(seconds));
        ghost_ = std::move(run);
    }
}

void ResultButtons::Reflect(engine::TypeBuilder<ResultButtons>& t) {
    t.Field("fallbackLevel", &ResultButtons::fallbackLevel, "Retried before any level is driven")
        .Field("fallbackMenu", &ResultButtons::fallbackMenu, "Back before any level is driven")
        .Field("backKey", &ResultButtons::backKey, "The back key does what Back does")
        .Method("Retry", &ResultButtons::Retry)
        .Method("Back", &ResultButtons::Back);
}

void ResultButtons::Tick() {
    if (backKey && LeaveKeyDown(LeaveKeys::BackOrPadB)) Back();
}

void ResultButtons::Retry() {
    LoadingScreen::Instance().Load(LevelRecord::level.empty() ? fallbackLevel : LevelRecord::level);
}

void ResultButtons::Back() {
    LoadingScreen::Instance().Load(LevelRecord::menu.empty() ? fallbackMenu : LevelRecord::menu);
}

void ResultLabel::Reflect(engine::TypeBuilder<ResultLabel>& t) {
    t.Field("label", &ResultLabel::label, "Text label to write into")
        .Field("text", &ResultLabel::text, "What it shows: {title} and {time} are filled in");
}

namespace {
void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}
}  // namespace

void ResultLabel::Start() {
    if (!label) return;
    if (LevelRecord::level.empty()) {
        label->object().SetActive(false);
        return;
    }
    std::string shown = text;
    ReplaceAll(shown, "{title}", LevelRecord::title);
    ReplaceAll(shown, "{time}", FormatDriveTime(LevelRecord::seconds));
    label->text = shown;
}

std::string FormatDriveTime(float seconds) {
    long hundredths = std::lround(std::max(0.0f, seconds) * 100.0f);
    return fmt::format("{}:{:02}.{:02}", hundredths / 6000, hundredths / 100 % 60,
                       hundredths % 100);
}
