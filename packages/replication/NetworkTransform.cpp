// A networked object's pose.
#include "packages/replication/NetworkTransform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/messages.h"

// Carries an object's pose from the peer that drives it to the others. On a driving client,
// LateTick samples the pose and SendPose sends it as a command, which InvokeCmdSetPose stores on
// the server as the target. OnSerializeFor writes that target, or the transform when the server
// drives the object or has no target yet, as quantised integers for one client at a time.
// OnDeserialize rebuilds the pose on the receiving client and Tick eases the copy toward it.
// Position updates are steps from the last value sent, so the server's baseline and the client's
// heardPosition_ have to advance together.
int32_t NetworkTransform::kCmdSetPose = 0x4E54504F;  // "NTPO"

namespace {
using engine::Quaternion;
using engine::Vector3;

// Registration runs during static initialisation, as the initialiser of a constant. kCmdSetPose is
// defined above it in this same file, so it has its value when the lambda reads it.
[[maybe_unused]] const bool kClassInitialised = [] {
    NetworkBehaviour::RegisterCommandDelegate(typeid(NetworkTransform),
                                              NetworkTransform::kCmdSetPose, "CmdSetPose",
                                              &NetworkTransform::InvokeCmdSetPose);
    NetworkBehaviour::RegisterNetworkedComponent("NetworkTransform", 0);
    return true;
}();

// ReadPose expects the same seven floats in the same order, so the two functions change together.
void WritePose(replication::NetWriter& w, Vector3 p, Quaternion q) {
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
        w.WriteFloat(f);
}

// A pose from outside: seven finite floats, the last four a rotation. False (the reader
// failed) for anything else.
bool ReadPose(replication::NetReader& r, Vector3& p, Quaternion& q) {
    float f[7];
    float length2 = 0;
    bool finite = true;
    for (int i = 0; i < 7; ++i) {
        f[i] = r.ReadFloat();
        // One NaN or infinity clears the flag for the whole pose, wherever it stands.
        finite = finite && std::isfinite(f[i]);
        if (i >= 3) length2 += f[i] * f[i];
    }
    if (!r.ok()) return false;
    // The length is squared, so rotations of length 0.5 to 2 pass and are normalised below: (0, 0,
    // 0, 1.5) gives 2.25 and becomes (0, 0, 0, 1). Four zeros give 0 and fail here, before a
    // division by their length.
    if (!finite || length2 < 0.25f || length2 > 4.0f) {
        r.Fail("a pose that is not a position and a rotation");
        return false;
    }
    p = {f[0], f[1], f[2]};
    q = Quaternion{f[3], f[4], f[5], f[6]}.Normalized();
    return true;
}
}  // namespace

void NetworkTransform::Reflect(engine::TypeBuilder<NetworkTransform>& t) {
    t.Field("interpolationTime", &NetworkTransform::interpolationTime,
            "seconds a copy takes to close most of the way to a new pose");
    t.Field("positionThreshold", &NetworkTransform::positionThreshold,
            "metres moved before the pose is sent again");
    t.Field("rotationThreshold", &NetworkTransform::rotationThreshold,
            "degrees turned before the pose is sent again");
    t.Field("ownerOnly", &NetworkTransform::ownerOnly,
            "component types that run only on the owner's peer");
}

void NetworkTransform::DumpState(engine::DumpWriter& out) const {
    out.Set("drives", drives());
    out.Set("targetPosition", {targetPosition_.x, targetPosition_.y, targetPosition_.z});
}

void NetworkTransform::Start() {
    // Starting from the current pose means nothing is reported until the object has moved or
    // turned past a threshold.
    sentPosition_ = targetPosition_ = transform().position();
    sentRotation_ = targetRotation_ = transform().rotation();
}

// Before anything on the object starts: a copy's owner-only components never run at all.
void NetworkTransform::OnSpawned() {
    // Needs the ownership to be assigned already; Server::Spawn calls Assign before OnSpawned for
    // this reason.
    if (drives()) return;
    // Tick places a copy directly, and a body still simulated here would be pulled away from the
    // heard poses by local forces.
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetIsKinematic(true);
    for (const std::string& type : ownerOnly) {
        bool found = false;
        for (engine::Component* c : object().GetComponentsInChildren<engine::Component>(true))
            if (c->type().name() == type) c->SetEnabled(false), found = true;
        if (!found)
            engine::Log::Error(
                "NetworkTransform on \"{}\": ownerOnly names \"{}\", which is not "
                "on the object",
                object().path(), type);
    }
}

void NetworkTransform::SetTarget(Vector3 p, Quaternion q) {
    targetPosition_ = p;
    targetRotation_ = q;
    hasTarget_ = true;
}

void NetworkTransform::Tick() {
    if (drives() || !hasTarget_) return;
    // Real time, like the updates that bring the poses.
    float dt = engine::Time::unscaledDeltaTime();
    // The exponential makes the easing independent of frame rate: with 0.08 s, one step of 0.08 s
    // closes 63 % of the gap, and two steps of 0.04 s close 39 % each, leaving 0.61 * 0.61 = 37 %,
    // the same result. A time of zero or less jumps straight to the target.
    float k = interpolationTime > 0 ? 1 - std::exp(-dt / interpolationTime) : 1;
    engine::Transform& t = transform();
    t.SetPositionAndRotation(engine::Lerp(t.position(), targetPosition_, k),
                             engine::Slerp(t.rotation(), targetRotation_, k));
}

void NetworkTransform::LateTick() {
    if (!drives()) return;
    NetworkManager* m = NetworkManager::current();
    clock_ += engine::Time::unscaledDeltaTime();
    if (!m || clock_ < m->sendInterval) return;
    clock_ = 0;
    Vector3 p = transform().position();
    Quaternion q = transform().rotation();
    // The comparison is with the last reported pose, not the last sampled one, so slow drift adds
    // up: at 4 mm per interval the third sample is 12 mm away and goes out. The clock has been
    // reset either way, so the next look is one interval later.
    if ((p - sentPosition_).Length() < positionThreshold &&
        engine::Angle(q, sentRotation_) < rotationThreshold)
        return;
    sentPosition_ = p;
    sentRotation_ = q;
    SendPose();
}

void NetworkTransform::SendPose() {
    if (isServer()) return;  // a host's own object: each client's next update carries it
    replication::NetWriter message;
    message.StartMessage(static_cast<uint16_t>(replication::MessageType::Command));
    message.WritePackedUInt32(static_cast<uint32_t>(kCmdSetPose));
    message.WritePackedUInt32(netId());
    WritePose(message, sentPosition_, sentRotation_);
    message.FinishMessage();
    SendCommandInternal(message, 0, "CmdSetPose");
}

std::string NetworkTransform::InvokeCmdSetPose(NetworkBehaviour& obj,
                                               replication::NetReader& reader) {
    Vector3 p;
    Quaternion q;
    // A malformed pose also returns "", which is no acceptance: Server::RunCommand checks the
    // reader before it looks at the returned text. The target stays untouched unless the whole
    // argument list was read.
    if (!ReadPose(reader, p, q) || !reader.Complete()) return "";
    static_cast<NetworkTransform&>(obj).SetTarget(p, q);
    return "";
}

bool NetworkTransform::OnSerializeFor(replication::NetWriter& writer, bool initialState,
                                      replication::ClientView& view) {
    // The server's view: its own pose when it drives (a host), else the owner's last report;
    // quantised once a round for every client.
    if (quantisedRound_ != view.round || initialState) {
        Vector3 p = drives() || !hasTarget_ ? transform().position() : targetPosition_;
        Quaternion q = drives() || !hasTarget_ ? transform().rotation() : targetRotation_;
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        quantised_[0] = replication::QuantizePosition(p.x);
        quantised_[1] = replication::QuantizePosition(p.y);
        quantised_[2] = replication::QuantizePosition(p.z);
        quantised_[3] = static_cast<int32_t>(replication::PackRotation(rotation));
        quantisedAt_ = p;
        // An initial state can be written between rounds, so its pose must not be reused as that
        // of a round. The ~0 marks it stale and the next update quantises afresh.
        quantisedRound_ = initialState ? ~uint64_t{0} : view.round;
    }
    const int32_t* now = quantised_;
    Vector3 p = quantisedAt_;
    replication::ClientBaseline& last = *view.baseline;
    if (initialState) {
        for (int i = 0; i < 4; ++i)
            writer.WriteUInt32(static_cast<uint32_t>(now[i]));
    } else {
        if (view.owner) return false;  // the owner drives it: it never reads its own pose
        bool moved =
            now[0] != last.values[0] || now[1] != last.values[1] || now[2] != last.values[2];
        bool turned = now[3] != last.values[3];
        if (!moved && !turned) return false;
        // With the last update in round 10 and the object 60 m away, round 11 is skipped (1 < 2)
        // and round 12 sends. A client without a player has no distance to measure and gets
        // changes at once.
        if (view.hasPlayer &&
            view.round - last.round < RoundsBetweenUpdates(engine::Distance(view.player, p)))
            return false;
        writer.WritePackedUInt32((moved ? 1u : 0u) | (turned ? 2u : 0u));
        if (moved)
            for (int i = 0; i < 3; ++i)  // both within +-2^30: the step fits 32 bits
                writer.WritePackedUInt32(replication::ZigZag(now[i] - last.values[i]));
        if (turned) writer.WriteUInt32(static_cast<uint32_t>(now[3]));
    }
    // Reached just when something was written. A skipped round leaves the baseline alone, so the
    // next step covers the whole gap: from 100, skipped at 130, sent at 170 as a step of 70.
    std::copy(now, now + 4, last.values);
    last.round = view.round;
    return true;
}

// The limits belong to the farther band: exactly 40 m already gives 2, and 250 m gives 8.
uint64_t NetworkTransform::RoundsBetweenUpdates(float metres) {
    return metres < 40 ? 1 : metres < 100 ? 2 : metres < 250 ? 4 : 8;
}

void NetworkTransform::OnDeserialize(replication::NetReader& reader, bool initialState) {
    // Sums are made in 64 bits because a received step added to a 32-bit position could overflow
    // before the limit check below. The members stay unchanged until the whole message has passed.
    int64_t heard[3] = {heardPosition_[0], heardPosition_[1], heardPosition_[2]};
    uint32_t rotation = heardRotation_;
    if (initialState) {
        for (int64_t& v : heard)
            v = static_cast<int32_t>(reader.ReadUInt32());
        rotation = reader.ReadUInt32();
    } else {
        uint32_t mask = reader.ReadDirtyMask(3u);
        if (mask & 1u)
            for (int64_t& v : heard)
                v += replication::UnZigZag(reader.ReadPackedUInt32());
        if (mask & 2u) rotation = reader.ReadUInt32();
    }
    if (!reader.ok()) return;
    for (int64_t v : heard)
        if (v < -replication::kPositionLimit || v > replication::kPositionLimit) {
            reader.Fail("a position past the edge of the world");
            return;
        }
    for (int i = 0; i < 3; ++i)
        heardPosition_[i] = static_cast<int32_t>(heard[i]);
    heardRotation_ = rotation;
    // The heard values are stored before this return, so they keep matching the server's baseline
    // on the driving peer too.
    if (drives()) return;  // our own pose, as the server heard it
    float r[4];
    replication::UnpackRotation(rotation, r);
    Vector3 p{static_cast<float>(heard[0]) / replication::kPositionSteps,
              static_cast<float>(heard[1]) / replication::kPositionSteps,
              static_cast<float>(heard[2]) / replication::kPositionSteps};
    Quaternion q{r[0], r[1], r[2], r[3]};
    SetTarget(p, q);
    // A new copy is placed at once; otherwise it would glide in from wherever it was created.
    if (initialState) transform().SetPositionAndRotation(p, q);
}
