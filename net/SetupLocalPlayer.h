// The networked player name: every player's object carries one. The server owns the name
// and replicates it to every client; each peer shows it on the object's 3D text label; the
// owning player edits it in a small field and sends it to the server with "Change"; the
// local player's object becomes the follow camera's target.
#pragma once

#include <cstdint>
#include <string>

#include "packages/replication/NetworkBehaviour.h"

class SetupLocalPlayer : public NetworkBehaviour {
  public:
    // The player's name: replicated state, dirty bit 0 (mask value 1).
    std::string pname = "player";

    // The command id of CmdChangeName, the same on every peer (hexadecimal 154F698A).
    static int32_t kCmdCmdChangeName;

    // The replicated property over `pname`: a new value is stored and marks dirty bit 0, so
    // the server sends it at its next update (on a client it only changes the local copy).
    const std::string& Networkpname() const { return pname; }
    void Networkpname(const std::string& value) { SetSyncVar(value, pname, 1u); }

    // On the server: takes the new name and shows it at once.
    void CmdChangeName(const std::string& newName);
    // The owner's side of the command: a host runs it at once, a client sends it.
    void CallCmdChangeName(const std::string& newName);
    // The server's handler of an incoming CmdChangeName.
    // Names longer than the name field takes are refused.
    static std::string InvokeCmdCmdChangeName(NetworkBehaviour& obj,
                                              replication::NetReader& reader);

    bool OnSerialize(replication::NetWriter& writer, bool initialState) override;
    void OnDeserialize(replication::NetReader& reader, bool initialState) override;

    void Start() override;
    void Tick() override;
    void OnGui() override;
    static void Reflect(engine::TypeBuilder<SetupLocalPlayer>& t);

  private:
    void ShowName();
};
