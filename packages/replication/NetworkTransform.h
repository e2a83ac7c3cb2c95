// A networked object's pose, from the peer that drives it to every other peer. The owning
// player's peer moves the object itself (its car drives on local physics) and reports the
// pose: a client sends it to the server as a command, a host marks it changed. The server
// replicates it to the clients, and every peer that does not own the object moves its copy
// smoothly toward the last pose it heard, as a kinematic body that pushes but is not pushed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"
#include "packages/replication/NetworkBehaviour.h"

class NetworkTransform : public NetworkBehaviour {
  public:
    // Seconds a copy takes to close most (63 %) of the way to a newly heard pose.
    float interpolationTime = 0.08f;
    // Metres and degrees the owner's object must move before its pose is sent again.
    float positionThreshold = 0.01f;
    float rotationThreshold = 0.5f;
    // Component types on this object and its children that run only on the owner's peer
    // ("CarControlCS": only the owner drives its car). Copies switch them off when they start.
    std::vector<std::string> ownerOnly;

    // The pose command's id, the same on every peer.
    static int32_t kCmdSetPose;
    static std::string InvokeCmdSetPose(NetworkBehaviour& obj, replication::NetReader& reader);

    // The pose goes to each client at its own pace: every send interval while the car is
    // within 40 m of that client's own, every 2nd within 100 m, every 4th within 250 m and
    // every 8th beyond; never to its owner.
    bool perClient() const override { return true; }
    bool OnSerializeFor(replication::NetWriter& writer, bool initialState,
                        replication::ClientView& view) override;
    void OnDeserialize(replication::NetReader& reader, bool initialState) override;
    static uint64_t RoundsBetweenUpdates(float metres);

    void OnSpawned() override;
    void Start() override;
    void Tick() override;
    void LateTick() override;
    static void Reflect(engine::TypeBuilder<NetworkTransform>& t);
    void DumpState(engine::DumpWriter& out) const override;

  private:
    // This peer moves the object itself.
    bool drives() const { return isLocalPlayer(); }
    void SendPose();
    void SetTarget(engine::Vector3 p, engine::Quaternion q);

    engine::Vector3 targetPosition_;
    engine::Quaternion targetRotation_;
    bool hasTarget_ = false;
    engine::Vector3 sentPosition_;
    engine::Quaternion sentRotation_;
    float clock_ = 0;  // real seconds since the pose was last reported
    // A client's copy: the last pose heard, as the wire carries it (updates are steps from it).
    int32_t heardPosition_[3] = {};
    uint32_t heardRotation_ = 0;
    // The server's pose of this round as the wire carries it, for every client alike.
    int32_t quantised_[4] = {};
    engine::Vector3 quantisedAt_;
    uint64_t quantisedRound_ = ~uint64_t{0};
};
