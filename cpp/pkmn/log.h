#pragma once

#include <cstdint>
#include <string>

// Battle-protocol text for the reason codes of the engine's log messages.
// Exported for native callers; the module itself never calls them.
#define ZODIZADIVE_EXPORT __attribute__((visibility("default")))

namespace PKMN::Log {
ZODIZADIVE_EXPORT std::string cant_reason(std::uint8_t reason);
ZODIZADIVE_EXPORT std::string damage_reason(std::uint8_t reason);
ZODIZADIVE_EXPORT std::string heal_reason(std::uint8_t reason);
ZODIZADIVE_EXPORT std::string boost_reason(std::uint8_t reason);
ZODIZADIVE_EXPORT std::string activate_reason(std::uint8_t reason);
ZODIZADIVE_EXPORT std::string start_reason(std::uint8_t reason);
// Throws std::runtime_error "Bad end reason: <code>" past the table.
ZODIZADIVE_EXPORT std::string end_reason(std::uint8_t reason);
}  // namespace PKMN::Log
