// Protocol reason texts: every table entry, the first code past each table,
// and end_reason's error.
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "pkmn/log.h"

using Reason = std::string (*)(std::uint8_t);

// The text at index i belongs to code first + i, so reordering or dropping an entry shifts the
// codes of all that follow.
struct Table {
  const char *name;
  Reason fn;
  std::vector<std::string> texts;  // from code first
  int first;
};

int main() {
  using namespace PKMN::Log;
  const std::vector<Table> tables = {
      {"cant",
       cant_reason,
       {"slp", "frz", "par", "partiallytrapped", "flinch", "Disable", "recharge", "nopp"},
       0},
      {"damage", damage_reason, {"psn", "brn", "confusion", "Leech Seed", "Recoil|[of]", "[from] Spikes"}, 1},
      {"heal", heal_reason, {"|[silent]", "|[from] drain|", "|[from] Leftovers"}, 1},
      {"boost",
       boost_reason,
       {"atk|[from] Rage", "atk", "def", "spe", "spa", "spd", "accuracy", "evasion"},
       0},
      {"activate",
       activate_reason,
       {"Bide", "confusion", "move: Haze", "move: Mist", "move: Struggle", "Substitute|", "||move: Splash"},
       0},
      {"start",
       start_reason,
       {"Bide", "confusion", "confusion|[silent]", "move: Focus Energy", "move: Leech Seed", "Light Screen",
        "Mist", "Reflect", "Substitute", "typechange|", "Disable|", "Mimic|"},
       0},
      {"end",
       end_reason,
       {"Disable",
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
        "Leech Seed|[from]"},
       0},
  };
  for (const auto &t : tables) {
    for (std::size_t i = 0; i < t.texts.size(); ++i) {
      const int code = t.first + static_cast<int>(i);
      check::that(t.fn(static_cast<std::uint8_t>(code)) == t.texts[i],
                  std::string(t.name) + " " + std::to_string(code));
    }
    // end_reason throws for an unknown code instead of returning an empty text, and nothing here
    // would catch it; its bad codes have their own loop below.
    if (t.fn == end_reason) continue;
    // Codes outside a table have no text, 0 included for damage and heal.
    for (int code : {0, t.first + static_cast<int>(t.texts.size()), 255}) {
      // Filters out 0 for tables that start there, where it is a valid code. For damage, with six
      // texts from code 1, the codes checked are 0, 7 and 255; for boost they are 8 and 255.
      if (code < t.first || code >= t.first + static_cast<int>(t.texts.size())) {
        check::that(t.fn(static_cast<std::uint8_t>(code)).empty(),
                    std::string(t.name) + " empty " + std::to_string(code));
      }
    }
  }
  // The end table has 25 texts for codes 0 to 24, so 25 is the first bad one. If texts are added
  // there, this list has to move with it.
  for (int code : {25, 26, 255}) {
    // Stays empty when nothing is thrown, so a missing exception fails the comparison below just
    // as a wrong text does.
    std::string message;
    try {
      end_reason(static_cast<std::uint8_t>(code));
    } catch (const std::runtime_error &e) {
      message = e.what();
    }
    check::that(message == "Bad end reason: " + std::to_string(code), "end throws " + std::to_string(code));
  }
  return check::finish("log");
}
