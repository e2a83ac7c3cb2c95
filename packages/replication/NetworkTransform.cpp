// A networked object's pose.
#include "packages/replication/NetworkTransform.h"

#include <cmath>

#include "engine/dump.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/messages.h"

// Keeps an object's pose in step between peers. The peer that drives it samples the transform in
// LateTick and, past a threshold, marks the state dirty on a server or sends a command from a
// client. The server stores a commanded pose as its target and marks it dirty in turn; OnSerialize
// writes it out, and on the clients OnDeserialize sets the target that Tick eases towards.
int32_t NetworkTransform::kCmdSetPose = 0x4E54504F;  // "NTPO"

namespace {
using engine::Quaternion;
using engine::Vector3;

// Exists for its side effect: the initialiser registers the command and the component during
// static initialisation, ahead of any connection.
[[maybe_unused]] const bool kClassInitialised = [] {
    NetworkBehaviour::RegisterCommandDelegate(typeid(NetworkTransform),
                                              NetworkTransform::kCmdSetPose, "CmdSetPose",
                                              &NetworkTransform::InvokeCmdSetPose);
    NetworkBehaviour::RegisterNetworkedComponent("NetworkTransform", 0);
    return true;
}();

void WritePose(replication::NetWriter& w, Vector3 p, Quaternion q) {
    // This order is the wire format; ReadPose takes the floats back in the same order.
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
        finite = finite && std::isfinite(f[i]);
        if (i >= 3) length2 += f[i] * f[i];
    }
    // Checked before the values, so a message that ran short keeps its own error.
    if (!r.ok()) return false;
    // The limits are on the squared length, so lengths from 0.5 to 2 pass and are normalised
    // below. An all-zero rotation has no direction to normalise and is refused. NaN would slip
    // through both comparisons, hence the separate finite test.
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
    // Taking the current pose as already sent means an object that has not moved sends nothing.
    sentPosition_ = targetPosition_ = transform().position();
    sentRotation_ = targetRotation_ = transform().rotation();
}

// Before anything on the object starts: a copy's owner-only components never run at all.
void NetworkTransform::OnSpawned() {
    if (drives()) return;
    // Kinematic, so that physics does not pull against the poses Tick sets.
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetIsKinematic(true);
    for (const std::string& type : ownerOnly) {
        bool found = false;
        // Goes on after a match, so every component of that type is disabled.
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
    // Exponential easing gives the same motion at any frame rate: with an interpolationTime of
    // 0.1, one frame of 0.02 s closes 1 - e^-0.2, about 18%, and so do two of 0.01 s. A time of 0
    // jumps straight to the target.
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
    // Measured from the last pose sent, not the last one checked, so slow drift adds up: with a
    // threshold of 0.01, steps of 0.004 send on the third check.
    if ((p - sentPosition_).Length() < positionThreshold &&
        engine::Angle(q, sentRotation_) < rotationThreshold)
        return;
    sentPosition_ = p;
    sentRotation_ = q;
    SendPose();
}

void NetworkTransform::SendPose() {
    if (isServer()) {  // a host's own object: the next update carries it
        SetDirtyBit(1);
        return;
    }
    replication::NetWriter message;
    message.StartMessage(static_cast<uint16_t>(replication::MessageType::Command));
    message.WritePackedUInt32(static_cast<uint32_t>(kCmdSetPose));
    // The command id and object id come first; the handler's reader starts after them and sees
    // only the pose.
    message.WritePackedUInt32(netId());
    WritePose(message, sentPosition_, sentRotation_);
    message.FinishMessage();
    SendCommandInternal(message, 0, "CmdSetPose");
}

void NetworkTransform::InvokeCmdSetPose(NetworkBehaviour& obj, replication::NetReader& reader) {
    Vector3 p;
    Quaternion q;
    // Nothing is changed until the pose is valid and no bytes are left over.
    if (!ReadPose(reader, p, q) || !reader.Complete()) return;
    auto& self = static_cast<NetworkTransform&>(obj);
    self.SetTarget(p, q);
    // Passes the owner's pose on to the clients with the next update.
    self.SetDirtyBit(1);
}

bool NetworkTransform::OnSerialize(replication::NetWriter& writer, bool initialState) {
    // The server's view: its own pose when it drives (a host), else the owner's last report.
    Vector3 p = drives() || !hasTarget_ ? transform().position() : targetPosition_;
    Quaternion q = drives() || !hasTarget_ ? transform().rotation() : targetRotation_;
    if (!initialState) {
        // The mask is written even when it is 0, because OnDeserialize reads one from every
        // update.
        writer.WritePackedUInt32(syncVarDirtyBits());
        if ((syncVarDirtyBits() & 1u) == 0) return false;
    }
    WritePose(writer, p, q);
    return true;
}

void NetworkTransform::OnDeserialize(replication::NetReader& reader, bool initialState) {
    // A spawn carries no mask, so none is read for it.
    if (!initialState && (reader.ReadDirtyMask(1u) & 1u) == 0) return;
    Vector3 p;
    Quaternion q;
    if (!ReadPose(reader, p, q)) return;
    // Tested only after the pose is read, since bytes left in the reader would make the client
    // leave the server.
    if (drives()) return;  // our own pose, as the server heard it
    SetTarget(p, q);
    // A new object is placed at once instead of gliding in from where it was created.
    if (initialState) transform().SetPositionAndRotation(p, q);
}
