// The network as a player: "network" plays from its policy over the legal
// choices, and the search kinds gain leaf=network (the network's value at
// every leaf) and prior=network (its policy as the start of every node's
// bandits). All take network=PATH, a weight file of gen1_training.model.
#pragma once

namespace network {

// Adds "network" to the player registry and gives "search" and "search-v1"
// the network leaf. Call once at start-up, before any player is made; a
// second call changes nothing.
void register_players();

}  // namespace network
