// The networked classes of this program, as they registered themselves: command handlers by
// command id, and component names with their channels.
#pragma once

#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "packages/replication/NetworkBehaviour.h"
#include "packages/replication/messages.h"

namespace replication {

struct CommandEntry {
    std::type_index cls;
    std::string name;
    NetworkBehaviour::CommandDelegate handler;
};

// The handler registered for `commandId`, or nullptr.
const CommandEntry* FindCommand(uint32_t commandId);
// Every registered networked component, sorted by name: what a client's hello must list.
const std::vector<NetworkedComponent>& RegisteredComponents();
// The first of `object`'s networked components of class `cls`, or nullptr.
NetworkBehaviour* BehaviourOfClass(const NetworkIdentity& object, std::type_index cls);

}  // namespace replication
