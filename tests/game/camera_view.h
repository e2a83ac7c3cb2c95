// How the player sees the vehicle over a drive: a frame driver for the runner that, after
// every frame, compares the main camera's forward with the vehicle's travel on the ground
// plane, and measures the camera's turn since the last frame. The playthroughs use it to
// show that every level is seen from behind through its bends, without the camera snapping.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/runner.h"
#include "engine/physics.h"
#include "engine/rendering.h"
#include "engine/scene.h"
#include "navigation/LevelRecord.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

namespace testing_support {

// Below this speed (m/s) the vehicle's travel has no direction worth keeping in view.
inline constexpr float kTravelSpeed = 5;

struct CameraView {
    // The largest angle (degrees) between the camera's forward and the travel over the
    // frames with the vehicle at speed, and the frame it was in.
    float worstAngle = 0;
    int64_t worstAngleFrame = 0;
    // The largest turn of the camera (degrees about the vertical) from one frame to the
    // next, and the frame it ended.
    float worstTurn = 0;
    int64_t worstTurnFrame = 0;
    int64_t framesAtSpeed = 0;  // frames that were judged
};

// The angle between two directions on the ground plane, 0 to 180 degrees (0 when either has
// no length there).
inline float FlatAngle(engine::Vector3 a, engine::Vector3 b) {
    const float la = std::hypot(a.x, a.z), lb = std::hypot(b.x, b.z);
    if (la < 1e-4f || lb < 1e-4f) return 0;
    const float c = std::clamp((a.x * b.x + a.z * b.z) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * 57.29578f;
}

// Runs each frame at a fixed step with the recording backends (as the runner does without a
// driver, so the run is the same) and watches the main camera and the level's vehicle (the
// object with the LevelRecord) while the level `level` is open. The frames within `settle`
// seconds after the vehicle was put back on a checkpoint (a jump of over 5 m in one frame)
// are left out: the camera then comes round from wherever it was.
class CameraWatch : public throttle::FrameDriver {
  public:
    CameraWatch(std::string level, float dt, float settle = 1.5f)
        : level_(std::move(level)), dt_(dt), settle_(settle) {}

    bool Attach(engine::Engine& engine) override {
        media_.Install(engine);
        media_.audio.keepEvents = false;
        return true;
    }

    bool RunFrame(engine::Engine& engine, int64_t frame) override {
        engine.Frame(dt_);
        Sample(frame);
        return true;
    }

    const CameraView& view() const { return view_; }

  private:
    void Sample(int64_t frame) {
        engine::Camera* camera = engine::Camera::main();
        auto records = engine::FindObjectsOfType<LevelRecord>();
        if (!camera || records.empty() || records[0]->object().scene().name() != level_) {
            seen_ = false;
            return;
        }
        engine::SceneObject& vehicle = records[0]->object();
        const engine::Vector3 forward = camera->transform().forward();
        const engine::Vector3 at = vehicle.transform().position();
        if (seen_) {
            if ((at - lastAt_).Length() > 5) quietUntil_ = frame + std::lround(settle_ / dt_);
            const float turn = FlatAngle(forward, lastForward_);
            if (frame > quietUntil_ && turn > view_.worstTurn)
                view_.worstTurn = turn, view_.worstTurnFrame = frame;
        }
        seen_ = true;
        lastAt_ = at;
        lastForward_ = forward;
        auto* body = vehicle.GetComponent<engine::Rigidbody>();
        if (!body || frame <= quietUntil_) return;
        const engine::Vector3 v = body->velocity();
        if (std::hypot(v.x, v.z) < kTravelSpeed) return;
        ++view_.framesAtSpeed;
        const float angle = FlatAngle(forward, v);
        if (angle > view_.worstAngle) view_.worstAngle = angle, view_.worstAngleFrame = frame;
    }

    std::string level_;
    float dt_, settle_;
    engine::HeadlessMedia media_;
    CameraView view_;
    bool seen_ = false;
    engine::Vector3 lastAt_, lastForward_;
    int64_t quietUntil_ = 0;
};

}  // namespace testing_support
