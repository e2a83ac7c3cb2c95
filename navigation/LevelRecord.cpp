/*
 * Records a drive through a level, races it against the level's stored ghost and leaves the
 * outcome in static fields for the result screens. Start resets those fields and loads the ghost;
 * after that BeforeStep collects the controls and FixedTick the poses, one entry per fixed step,
 * while Tick runs the clock. The pickup rule or the goal ends the run, and only the goal can store
 * it. Entries are matched by step index throughout, so recording and replay both depend on the
 * counts staying in step.
 */
#include "navigation/LevelRecord.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/log.h"
#include "engine/physics.h"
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
constexpr engine::Color kAhead{0.37f, 0.94f, 0.54f, 1};  // green
constexpr engine::Color kBehind{1.0f, 0.42f, 0.29f, 1};  // red
constexpr engine::Color kLevel{1, 1, 1, 1};
// Room for ten minutes of driving, so recording allocates nothing per frame.
constexpr float kRecordSeconds = 600;

// A field context for copying fields from one component to another of its type: the values
// were read once already, so a refusal is one error line and the field keeps its default.
class CopyContext final : public engine::FieldContext {
  public:
    explicit CopyContext(const engine::SceneObject& where) : where_(where) {}
    void Fail(std::string message) override {
        engine::Log::Error("Ghost Car: {}: {}", where_.path(), message);
    }
    // CopyFields skips reference fields, so no lookup is expected here; the callback is dropped
    // without being called.
    void ResolveObject(std::string, std::function<void(engine::SceneObject*)>) override {}

  private:
    const engine::SceneObject& where_;
};

// The physics components a replayed vehicle needs: its body, solids and wheels.
bool ReplayedPhysics(const engine::Component& c) {
    // A collider is decided here alone: triggers and shapes other than box, sphere and capsule get
    // no copy.
    if (const auto* collider = dynamic_cast<const engine::Collider*>(&c))
        return !collider->isTrigger() && (dynamic_cast<const engine::BoxCollider*>(&c) ||
                                          dynamic_cast<const engine::SphereCollider*>(&c) ||
                                          dynamic_cast<const engine::CapsuleCollider*>(&c));
    return dynamic_cast<const engine::Rigidbody*>(&c) ||
           dynamic_cast<const engine::WheelCollider*>(&c);
}

// Each value passes through its written form: f.write turns the source's field into a value and
// f.read sets it on the copy. The field table comes from `from`, so both must be of the same type.
// Skipping references keeps the copy from pointing back into the player's vehicle.
void CopyFields(const engine::Component& from, engine::Component& to) {
    CopyContext ctx(to.object());
    for (const engine::FieldInfo& f : from.type().fields())
        if (!f.reference && f.read && f.write) f.read(to, f.write(from), ctx);
}

void AddGhostMesh(const engine::MeshRenderer& mesh, engine::SceneObject& to) {
    auto& shown = to.AddComponent<engine::MeshRenderer>();
    shown.mesh = mesh.mesh;
    shown.model = mesh.model;
    shown.texture = mesh.texture;
    shown.tiling = mesh.tiling;
    shown.color = kGhostColour;
    shown.castShadows = false;
    shown.receiveShadows = false;
    shown.material().SetColor(kGhostColour);
    if (mesh.texture) shown.material().SetMainTexture(mesh.texture);
}

// `from`'s children under `to`, each with the same name, layer and local pose (bit for bit,
// so the copies' world poses are computed exactly as the originals'), its meshes seen
// through and, with `physics`, its body, solids and wheels.
void CopyChildren(const engine::SceneObject& from, engine::SceneObject& to, bool physics) {
    for (const engine::Transform* child : from.transform().children()) {
        const engine::SceneObject& part = child->object();
        // A destroyed object can still be listed among its parent's children, so it has to be
        // passed over.
        if (part.destroyed()) continue;
        engine::SceneObject& copy = engine::CreateObject(part.name(), &to.transform());
        copy.SetLayer(part.layer());
        copy.transform().RestoreLocalPose(child->localPosition(), child->localRotation());
        copy.transform().SetLocalScale(child->localScale());
        for (const auto& c : part.components()) {
            if (!c->enabled()) continue;
            if (const auto* mesh = dynamic_cast<const engine::MeshRenderer*>(c.get()))
                AddGhostMesh(*mesh, copy);
            else if (physics && ReplayedPhysics(*c))
                if (engine::Component* made = copy.AddComponent(c->type().name()))
                    CopyFields(*c, *made);
        }
        CopyChildren(part, copy, physics);
        // Parts are filtered by each component's enabled flag, not by the object's active state,
        // so an inactive part is copied in full, children included, and only then switched off.
        if (!part.activeSelf()) copy.SetActive(false);
    }
}

}  // namespace

std::string LevelRecord::level;
std::string LevelRecord::menu;
std::string LevelRecord::title;
float LevelRecord::seconds = 0;
std::string LevelRecord::next;
bool LevelRecord::won = false;
bool LevelRecord::landing = false;

LevelRecord::LevelRecord() = default;
LevelRecord::~LevelRecord() {
    // Physics was handed `this` as its recorder, so the registration must not outlive the object.
    // This may follow earlier calls from the goal, the pickup win or OnDestroy.
    engine::Physics::StopRecording(this);
}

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
    // Worked out once: LoadGhost is given it below, and a new best run is stamped with the same
    // value at the goal.
    content_ = GhostContentVersion(level);
    run_ = GhostRun{};
    // With a fixed step of 0.02 s this is 600 / 0.02 + 1 = 30001 entries. A longer drive is still
    // recorded; the vectors then grow as usual.
    size_t room = static_cast<size_t>(kRecordSeconds / engine::Time::fixedDeltaTime()) + 1;
    run_.samples.reserve(room);
    wheels_ = object().GetComponentsInChildren<engine::WheelCollider>();
    engine::Rigidbody* body = object().GetComponent<engine::Rigidbody>();
    // Without a body on this very object, or with more wheels than a run may hold, no inputs are
    // recorded and the run consists of poses only.
    if (body && wheels_.size() <= static_cast<size_t>(GhostRun::kMaxWheels)) {
        run_.wheels = static_cast<int>(wheels_.size());
        run_.inputs.reserve(room);
        run_.wheelInputs.reserve(room * wheels_.size());
        engine::Physics::Record(body, this);
    }
    next = nextLevel;
    // Cleared at every start, so a drive left halfway counts as not won in the menus.
    won = landing = false;
    pickups_ = GetComponent<PickupRule>();
    steps_ = 0;
    ghostCar_ = nullptr;
    ghostBody_ = nullptr;
    split_ = nullptr;
    ghost_ = LoadGhost(level, content_);
    // Samples and inputs are indexed by fixed step, not by time. A ghost made at 0.02 s and played
    // at 0.01 s would run twice as fast, so any difference at all refuses it.
    if (ghost_ && ghost_->fixedStep != engine::Time::fixedDeltaTime()) {
        engine::Log::Info("ghost {}: made with a fixed step of {} s (this is {} s); no ghost",
                          GhostFileName(level), ghost_->fixedStep, engine::Time::fixedDeltaTime());
        ghost_.reset();
    }
}

// Builds the ghost from the vehicle as it stands at the first fixed step: the root's own
// components first, then the hierarchy below it. Needs a loaded ghost with at least one sample,
// which FixedTick checks before calling.
void LevelRecord::ShowGhost() {
    const GhostRun& ghost = *ghost_;
    engine::SceneObject& car = engine::CreateObject("Ghost Car");
    car.SetLayer(object().layer());
    const engine::Transform& root = object().transform();
    engine::Rigidbody* body = object().GetComponent<engine::Rigidbody>();
    // Replayed from its inputs when it has them for a vehicle like this one (a root object
    // with the body, and as many wheels); else it goes through the stored poses.
    bool replay = !ghost.inputs.empty() && body && !root.parent() &&
                  ghost.wheels == static_cast<int>(wheels_.size());
    // Created before the car gets its body, solids and wheels, since those belong in this world
    // and not in the player's.
    if (replay) replay_ = std::make_unique<engine::ReplayWorld>(car);
    car.transform().RestoreLocalPose(root.localPosition(), root.localRotation());
    car.transform().SetLocalScale(root.localScale());
    for (const auto& c : object().components()) {
        if (!c->enabled()) continue;
        if (const auto* mesh = dynamic_cast<const engine::MeshRenderer*>(c.get()))
            AddGhostMesh(*mesh, car);
        else if (replay && ReplayedPhysics(*c))
            if (engine::Component* made = car.AddComponent(c->type().name())) CopyFields(*c, *made);
    }
    CopyChildren(object(), car, replay);
    if (replay) {
        ghostBody_ = car.GetComponent<engine::Rigidbody>();
        ghostWheels_ = car.GetComponentsInChildren<engine::WheelCollider>();
        // Recorded wheel inputs are matched by position in this list. If a wheel was not copied,
        // the later ones would get their neighbour's values, so a differing count gives up the
        // replay.
        if (ghostWheels_.size() != wheels_.size()) ghostBody_ = nullptr;
    }
    // Reached when a replay was ruled out from the start and also when the copy turned out to lack
    // its body or a wheel. From here on a null ghostBody_ is what tells StepGhost to use poses.
    if (!ghostBody_) {
        replay_.reset();
        const GhostSample& first = ghost.samples.front();
        car.transform().SetPositionAndRotation(first.position, first.rotation);
    }
    ghostCar_ = &car;
}

void LevelRecord::StepGhost() {
    const GhostRun& ghost = *ghost_;
    size_t k = steps_;  // this fixed step's index
    if (!ghostBody_) {
        // Sample k is the pose before step k, so the ghost takes sample k + 1: where the
        // ghost run's vehicle was when this step had run.
        const GhostSample& at = ghost.samples[std::min(k + 1, ghost.samples.size() - 1)];
        // The index is clamped to the last sample: with 500 samples the ghost reaches sample 499
        // at step 498 and stays there.
        ghostCar_->transform().SetPositionAndRotation(at.position, at.rotation);
        return;
    }
    if (k >= ghost.inputs.size()) return;  // its run is over: it waits at the goal
    for (size_t w = 0; w < ghostWheels_.size(); ++w) {
        // Wheel inputs lie in one flat list, a block per step. With four wheels, wheel 2 of step
        // 10 is entry 10 * 4 + 2 = 42.
        const GhostWheelInput& in = ghost.wheelInputs[k * ghostWheels_.size() + w];
        engine::WheelCollider& wc = *ghostWheels_[w];
        wc.motorTorque = in.motorTorque;
        wc.brakeTorque = in.brakeTorque;
        wc.steerAngle = in.steerAngle;
        wc.forwardFriction.stiffness = in.forwardStiffness;
        wc.sidewaysFriction.stiffness = in.sidewaysStiffness;
        wc.driveInertia = in.driveInertia;
    }
    // The wheels must have this step's values before the world advances, because the recording
    // took them before the step as well.
    replay_->Step(*ghostBody_, ghost.inputs[k], engine::Time::fixedDeltaTime());
    // A pose the recorded run's game code wrote after this step (a respawn, from the step's
    // notifications) shows from now, as the player's car shows its own.
    if (k + 1 < ghost.inputs.size() && ghost.inputs[k + 1].poseWritten)
        ghostCar_->transform().RestoreLocalPose(ghost.inputs[k + 1].position,
                                                ghost.inputs[k + 1].rotation);
}

// Called by physics ahead of a step while recording is on. Adds one body input and one entry per
// wheel in the order of wheels_, the layout StepGhost's indexing relies on.
void LevelRecord::BeforeStep(const engine::BodyStepInput& input) {
    if (stopped_) return;
    run_.inputs.push_back(input);
    for (const engine::WheelCollider* wc : wheels_)
        run_.wheelInputs.push_back({wc->motorTorque, wc->brakeTorque, wc->steerAngle,
                                    wc->forwardFriction.stiffness, wc->sidewaysFriction.stiffness,
                                    wc->driveInertia});
}

void LevelRecord::FixedTick() {
    // Tested only at step 0, so switching the setting on during a level shows no ghost until the
    // level starts again.
    if (ghost_ && !ghostCar_ && steps_ == 0 && !ghost_->samples.empty() &&
        engine::Settings::GetInt("ghosts", 1) != 0)
        ShowGhost();  // at the first step, once every Start has set the vehicle up
    // Comes before the increment, because StepGhost takes steps_ as the index of the current step.
    // Both also run after the player has finished, so a slower ghost drives on to its own goal.
    if (ghostCar_) StepGhost();
    ++steps_;
    if (stopped_) return;
    const engine::Transform& t = object().transform();
    run_.samples.push_back({t.position(), t.rotation()});
}

void LevelRecord::Tick() {
    // The countdown goes on after the run has stopped. Requiring a positive rest first means the
    // label is switched off once, at the frame that crosses zero.
    if (splitLeft_ > 0 && (splitLeft_ -= engine::Time::deltaTime()) <= 0 && split_)
        split_->object().SetActive(false);
    if (stopped_) return;
    // A pickup win ends the run without storing a ghost. The clock is left as it was on the
    // previous frame, and that value is what the result label shows.
    if (pickups_ && pickups_->won()) {
        stopped_ = true;
        won = landing = true;
        engine::Physics::StopRecording(this);
        return;
    }
    seconds += engine::Time::deltaTime();
}

void LevelRecord::OnDestroy() {
    engine::Physics::StopRecording(this);
    replay_.reset();
}

// `behind` is the player's time minus the ghost's, so negative means ahead. The label is built at
// the first split and reused afterwards.
void LevelRecord::ShowSplit(float behind) {
    if (!split_) {
        engine::SceneObject& hud = engine::CreateObject("Ghost Split");
        hud.AddComponent<engine::Canvas>().sortOrder = 2;
        engine::SceneObject& label = engine::CreateObject("Time", &hud.transform());
        auto& layout = label.AddComponent<engine::RectLayout>();
        layout.anchorMin = layout.anchorMax = {0.5f, 1};
        layout.pivot = {0.5f, 1};
        layout.position = {0, -78};  // under the timer, over the checkpoint sign
        layout.size = {320, 60};
        split_ = &label.AddComponent<engine::Text>();
        split_->fontSize = 48;
        split_->alignment = engine::TextAnchor::MiddleCenter;
    }
    GhostSplit shown = FormatGhostSplit(behind, 0);
    split_->text = shown.text;
    // The colour goes by the sign that comes with the formatted text, not by the raw difference.
    split_->color = shown.sign < 0 ? kAhead : (shown.sign > 0 ? kBehind : kLevel);
    split_->object().SetActive(true);
    // Starts the full time again, so a checkpoint reached while an earlier split still shows gets
    // its own three seconds.
    splitLeft_ = kSplitSeconds;
}

void LevelRecord::OnTriggerEnter(engine::Collider& other) {
    if (stopped_) return;
    if (other.object().CompareTag("checkpoint")) {
        // A vehicle with several colliders enters a checkpoint once for each.
        if (&other.object() == lastCheckpoint_) return;
        // Only the latest checkpoint is remembered: passing A, B and A again notes three times.
        lastCheckpoint_ = &other.object();
        // Taken before the push, so it is the index of this checkpoint. Times are paired by order
        // of passage, not by which checkpoint it was: the third one at 41.0 s against the ghost's
        // third at 42.2 s shows 1.2 s ahead.
        size_t n = run_.checkpoints.size();
        run_.checkpoints.push_back(seconds);
        if (ghostCar_ && n < ghost_->checkpoints.size())
            ShowSplit(seconds - ghost_->checkpoints[n]);
        return;
    }
    if (!other.object().CompareTag("goal")) return;
    // Set first, so that further colliders of the vehicle entering the goal return at the top and
    // cannot finish the run twice.
    stopped_ = true;
    engine::Physics::StopRecording(this);
    won = landing = true;
    // An equal time keeps the existing ghost.
    if (ghost_ && ghost_->seconds <= seconds) return;
    run_.build = GhostBuildVersion();
    run_.content = content_;
    run_.level = level;
    run_.fixedStep = engine::Time::fixedDeltaTime();
    run_.seconds = seconds;
    // Equal counts mean that entry k of both lists belongs to the same step. With the inputs
    // cleared, ShowGhost finds them empty and uses the poses, which are kept.
    if (run_.inputs.size() != run_.samples.size()) {
        // A step went by without the body (switched off, say): the inputs would not replay.
        run_.inputs.clear();
        run_.wheelInputs.clear();
        run_.wheels = 0;
    }
    // The shown ghost drives on with its own run; the next attempt races this one.
    if (StoreGhost(run_))
        engine::Log::Info("ghost {}: best run of level {} stored ({})", GhostFileName(level), level,
                          FormatDriveTime(seconds));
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
    // Covers wins that LevelRecord did not see itself. With no level driven there is nothing to
    // mark as won.
    if (levelWon && !LevelRecord::level.empty()) LevelRecord::won = true;
}

void ResultButtons::Tick() {
    if (backKey && LeaveKeyDown(LeaveKeys::BackOrPadB)) Back();
}

void ResultButtons::Next() {
    // Retry then falls back to fallbackLevel. Otherwise a level "5" with no successor loads "5"
    // again.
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
// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. `what` must not be empty, or the loop would never end.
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
    // The title goes in first, so a "{time}" inside a title is filled in by the next line too.
    ReplaceAll(shown, "{title}", LevelRecord::title);
    ReplaceAll(shown, "{time}", FormatDriveTime(LevelRecord::seconds));
    label->text = shown;
}

std::string FormatDriveTime(float seconds) {
    // Rounded to whole hundredths before splitting, so carries come out right: 59.996 s becomes
    // 6000 and reads "1:00.00", not "0:60.00". Negative times count as zero, and minutes run on
    // past an hour: 3600 s is "60:00.00".
    long hundredths = std::lround(std::max(0.0f, seconds) * 100.0f);
    return fmt::format("{}:{:02}.{:02}", hundredths / 6000, hundredths / 100 % 60,
                       hundredths % 100);
}
