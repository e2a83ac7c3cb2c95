/*
 * Replicates a player's name from the server to the clients and shows it on the player's text
 * mesh. The local player edits it in OnGui, and the button sends it as a command; on the server
 * InvokeCmdCmdChangeName decodes and checks it before CmdChangeName applies it. OnSerialize and
 * OnDeserialize then carry the value to the clients and must agree on its layout.
 */
#include "net/SetupLocalPlayer.h"

#include "camera/SmoothCameraFollow.h"
#include "engine/gui.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/screen.h"
#include "engine/trace.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/messages.h"

int32_t SetupLocalPlayer::kCmdCmdChangeName = 357525898;

namespace {
// Class initialisation, at program start: a dedicated server must know the command and the
// component before its first client says hello, long before any player object exists.
[[maybe_unused]] const bool kClassInitialised = [] {
    SetupLocalPlayer::kCmdCmdChangeName = 357525898;
    NetworkBehaviour::RegisterCommandDelegate(typeid(SetupLocalPlayer),
                                              SetupLocalPlayer::kCmdCmdChangeName, "CmdChangeName",
                                              &SetupLocalPlayer::InvokeCmdCmdChangeName);
    NetworkBehaviour::RegisterNetworkedComponent("SetupLocalPlayer", 0);
    return true;
}();
}  // namespace

void SetupLocalPlayer::Reflect(engine::TypeBuilder<SetupLocalPlayer>& t) {
    t.Field("pname", &SetupLocalPlayer::pname, "the player's name (replicated from the server)");
}

void SetupLocalPlayer::CmdChangeName(const std::string& newName) {
    if (newName != pname)
        engine::Trace::Emit("net_rename", {{"netId", netId()}, {"name", newName}});
    Networkpname(newName);
    ShowName();
}

void SetupLocalPlayer::CallCmdChangeName(const std::string& newName) {
    if (!NetworkClient::active()) {
        engine::Log::Error("Command function CmdChangeName called on server.");
        return;
    }
    if (isServer()) {  // a host: nothing to send
        CmdChangeName(newName);
        return;
    }
    // The name has to come last: InvokeCmdCmdChangeName reads nothing but the name, so the type,
    // command number and object id must already be consumed by then.
    replication::NetWriter message;
    message.StartMessage(static_cast<uint16_t>(replication::MessageType::Command));
    message.WritePackedUInt32(static_cast<uint32_t>(kCmdCmdChangeName));
    message.WritePackedUInt32(netId());
    message.WriteString(newName);
    message.FinishMessage();
    SendCommandInternal(message, 0, "CmdChangeName");
}

// Returns the reason when CheckPlayerName refuses the name, which leaves the player unchanged.
std::string SetupLocalPlayer::InvokeCmdCmdChangeName(NetworkBehaviour& obj,
                                                     replication::NetReader& reader) {
    if (!NetworkServer::active()) {
        engine::Log::Error("Command CmdChangeName called on client.");
        return "";
    }
    std::string newName = reader.ReadString();
    if (!reader.Complete()) return "";  // the layer drops the sender; nothing changes
    if (std::string why = replication::CheckPlayerName(newName); !why.empty()) return why;
    // The cast relies on the delegate being registered under this class's typeid.
    static_cast<SetupLocalPlayer&>(obj).CmdChangeName(newName);
    return "";
}

bool SetupLocalPlayer::OnSerialize(replication::NetWriter& writer, bool initialState) {
    if (initialState) {
        writer.WriteString(pname);
        return true;
    }
    // An update starts with the dirty mask even when it is zero; the initial state has no mask.
    // OnDeserialize reads by the same rule.
    writer.WritePackedUInt32(syncVarDirtyBits());
    if ((syncVarDirtyBits() & 1u) == 0) return false;
    writer.WriteString(pname);
    return true;
}

void SetupLocalPlayer::OnDeserialize(replication::NetReader& reader, bool initialState) {
    // Straight into the field: a client marks nothing dirty.
    if (!initialState && (reader.ReadDirtyMask(1u) & 1u) == 0) return;
    std::string name = reader.ReadString();
    // A failed read leaves the old name in place.
    if (!reader.ok()) return;
    if (!initialState && name != pname)
        engine::Trace::Emit("net_rename", {{"netId", netId()}, {"name", name}});
    pname = std::move(name);
}

void SetupLocalPlayer::Start() {
    if (isLocalPlayer()) SmoothCameraFollow::target = &transform();
}

void SetupLocalPlayer::Tick() {
    // Refreshed every frame, so a name shows whichever way pname was changed.
    ShowName();
}

// The first text mesh on the object itself or, if none, on an active child.
void SetupLocalPlayer::ShowName() {
    if (auto* label = object().GetComponentInChildren<engine::TextMesh>()) label->text = pname;
}

void SetupLocalPlayer::OnGui() {
    if (!isLocalPlayer()) return;
    float h = engine::Gui::screenHeight();
    // Typing changes pname here at once, while the command goes out only with the button. The
    // field sits 40 units above the bottom edge.
    Networkpname(
        engine::Gui::TextField({25, h - 40, 100, 30}, pname, replication::kPlayerNameCharacters));
    if (engine::Gui::Button({130, h - 40, 80, 30}, "Change")) CallCmdChangeName(pname);
}
