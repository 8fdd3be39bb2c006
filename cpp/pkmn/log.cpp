/*
 * Turns a numeric reason code into battle-protocol text by using it as the index into a constant
 * table, one table per kind of message. Six of the functions share one lookup that answers an
 * unknown code with an empty string, while the end-reason function throws instead. Nothing is
 * stored between calls, so they may run in any order, and each result is a new string the caller
 * owns.
 */
#include "pkmn/log.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace PKMN::Log {
namespace {

// Code 0 of damage and heal has no text: their tables start at 1.
constexpr std::array<std::string_view, 8> CANT{"slp",    "frz",     "par",      "partiallytrapped",
                                               "flinch", "Disable", "recharge", "nopp"};
constexpr std::array<std::string_view, 7> DAMAGE{"",           "psn",         "brn",          "confusion",
                                                 "Leech Seed", "Recoil|[of]", "[from] Spikes"};
// Each text here opens with its own bar, unlike those in DAMAGE, so a caller must not join the two
// kinds the same way.
constexpr std::array<std::string_view, 4> HEAL{"", "|[silent]", "|[from] drain|", "|[from] Leftovers"};
// Codes 0 and 1 both name atk; only 0 carries the Rage source.
constexpr std::array<std::string_view, 8> BOOST{"atk|[from] Rage", "atk",    "def", "spe", "spa", "spd",
                                                "accuracy",        "evasion"};
constexpr std::array<std::string_view, 7> ACTIVATE{
    "Bide", "confusion", "move: Haze", "move: Mist", "move: Struggle", "Substitute|", "||move: Splash"};
// Position is the code, so a new entry in the middle would renumber those after it. The last three
// end in a bar, which is returned as is.
constexpr std::array<std::string_view, 12> START{
    "Bide", "confusion", "confusion|[silent]", "move: Focus Energy", "move: Leech Seed", "Light Screen",
    "Mist", "Reflect",   "Substitute",         "typechange|",        "Disable|",         "Mimic|"};
// Some effects appear twice: code 0 is the plain Disable and code 15 its silent form. Listing
// fewer than 25 strings would still compile and leave empty texts at the end.
constexpr std::array<std::string_view, 25> END{"Disable",
                                               "confusion",
                                               "Bide",
                                               "Substitute",
                                               "Nightmare",
                                               "Curse",
                                               "Foresight",
                                               "Encore",
                                               "FutureSight",
                                               "Leech Seed",
                                               "Bind",
                                               "Wrap",
                                               "Fire Spin",
                                               "Clamp",
                                               "Whirlpool",
                                               "Disable|[silent]",
                                               "confusion|[silent]",
                                               "Mist|[silent]",
                                               "move: Focus Energy|[silent]",
                                               "Leech Seed|[silent]",
                                               "Toxic counter|[silent]",
                                               "Light Screen|[silent]",
                                               "Reflect|[silent]",
                                               "move: Bide|[silent]",
                                               "Leech Seed|[from]"};

template <std::size_t N>
std::string lookup(const std::array<std::string_view, N> &table, std::uint8_t reason) {
  // N comes from the table passed in, so the bound follows its size: with HEAL, code 3 gives the
  // Leftovers text and code 4 an empty string. For damage and heal, an empty result can therefore
  // also mean code 0.
  return reason < N ? std::string(table[reason]) : std::string();
}

}  // namespace

std::string cant_reason(std::uint8_t reason) { return lookup(CANT, reason); }
std::string damage_reason(std::uint8_t reason) { return lookup(DAMAGE, reason); }
std::string heal_reason(std::uint8_t reason) { return lookup(HEAL, reason); }
std::string boost_reason(std::uint8_t reason) { return lookup(BOOST, reason); }
std::string activate_reason(std::uint8_t reason) { return lookup(ACTIVATE, reason); }
std::string start_reason(std::uint8_t reason) { return lookup(START, reason); }

std::string end_reason(std::uint8_t reason) {
  if (reason >= END.size()) {
    // Codes 25 to 255 end here; to_string widens the byte to int, so 25 prints as digits, not as a
    // character.
    throw std::runtime_error("Bad end reason: " + std::to_string(reason));
  }
  return std::string(END[reason]);
}

}  // namespace PKMN::Log
