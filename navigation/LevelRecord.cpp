#include "navigation/LevelRecord.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "navigation/BackKeys.h"
#include "packages/car/PickupCounter.h"
#include "packages/loading_screen/LoadingScreen.h"

namespace {
constexpr engine::Color kGhostColour{0.55f, 0.8f, 1.0f, 0.4f};
}  // namespace

std::string LevelRecord::level;
std::string LevelRecord::menu;
std::string LevelRecord::title;
float LevelRecord::seconds = 0;
std::string LevelRecord::next;
bool LevelRecord::won = false;
bool LevelRecord::landing = false;

void LevelRecord::Reflect(engine::TypeBuilder<LevelRecord>& t) {
    t.Field("levelMenu", &LevelRecord::levelMenu, "Scene the level is chosen from")
        .Field("levelTitle", &LevelRecord::levelTitle, "Name shown on the result screens")
        .Field("nextLevel", &LevelRecord::nextLevel, "The level after this one in its menu");
}

void LevelRecord::Start() {
    level = object().scene().name();
    menu = levelMenu;
    title = levelTitle.empty() ? level : levelTitle;
    seconds = 0;
    next = nextLevel;
    won = landing = false;
    pickups_ = GetComponent<PickupRule>();
    samples_.clear();
    // Room for ten minutes of driving, so recording allocates nothing per frame.
    samples_.reserve(static_cast<size_t>(600.0f / engine::Time::fixedDeltaTime()) + 1);
    ghost_ = LoadGhost(level);
    steps_ = 0;
    ghostCar_ = nullptr;
    if (ghost_ && !ghost_->samples.empty() && engine::Settings::GetInt("ghosts", 1) != 0)
        ShowGhost();
}

void LevelRecord::ShowGhost() {
    engine::Transform& root = object().transform();
    engine::SceneObject& car = engine::CreateObject("Ghost Car");
    for (engine::MeshRenderer* mesh : object().GetComponentsInChildren<engine::MeshRenderer>()) {
        const engine::Transform& part = mesh->object().transform();
        engine::SceneObject& copy = engine::CreateObject(mesh->object().name(), &car.transform());
        copy.transform().SetLocalPosition(root.InverseTransformPoint(part.position()));
        copy.transform().SetLocalRotation(root.rotation().Inverse() * part.rotation());
        engine::Vector3 rootScale = root.lossyScale(), partScale = part.lossyScale();
        copy.transform().SetLocalScale(
            {partScale.x / rootScale.x, partScale.y / rootScale.y, partScale.z / rootScale.z});
        auto& shown = copy.AddComponent<engine::MeshRenderer>();
        shown.mesh = mesh->mesh;
        shown.model = mesh->model;
        shown.texture = mesh->texture;
        shown.tiling = mesh->tiling;
        shown.color = kGhostColour;
        shown.castShadows = false;
        shown.receiveShadows = false;
        shown.material().SetColor(kGhostColour);
        if (mesh->texture) shown.material().SetMainTexture(mesh->texture);
    }
    const GhostSample& first = ghost_->samples.front();
    car.transform().SetPositionAndRotation(first.position, first.rotation);
    ghostCar_ = &car;
}

void LevelRecord::FixedTick() {
    // Sample k is the pose before step k, so the ghost takes sample k + 1: where the ghost
    // run's vehicle was when this step had run.
    ++steps_;
    if (ghostCar_) {
        const auto& ghost = ghost_->samples;
        const GhostSample& at = ghost[std::min(steps_, ghost.size() - 1)];
        ghostCar_->transform().SetPositionAndRotation(at.position, at.rotation);
    }
    if (stopped_) return;
    const engine::Transform& t = object().transform();
    samples_.push_back({t.position(), t.rotation()});
}

void LevelRecord::Tick() {
    if (stopped_) return;
    if (pickups_ && pickups_->won()) {
        stopped_ = true;
        won = landing = true;
        return;
    }
    seconds += engine::Time::deltaTime();
}

void LevelRecord::OnTriggerEnter(engine::Collider& other) {
    if (stopped_ || !other.object().CompareTag("goal")) return;
    stopped_ = true;
    won = landing = true;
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
        .Field("levelWon", &ResultButtons::levelWon, "Only a won level leads to this screen")
        .Method("Next", &ResultButtons::Next)
        .Method("Retry", &ResultButtons::Retry)
        .Method("Back", &ResultButtons::Back);
}

void ResultButtons::Start() {
    if (levelWon && !LevelRecord::level.empty()) LevelRecord::won = true;
}

void ResultButtons::Tick() {
    if (backKey && LeaveKeyDown(LeaveKeys::BackOrPadB)) Back();
}

void ResultButtons::Next() {
    if (LevelRecord::level.empty()) return Retry();
    LoadingScreen::Instance().Load(LevelRecord::next.empty() ? LevelRecord::level
                                                             : LevelRecord::next);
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
