// The built-in players by name, each with typed options and their defaults:
// the one list the writer tool, live battles and Python all make players
// from. A player is named alone ("greedy") or with options
// ("search:iterations=4000,selector=rm"); an unknown name or option, or a
// value out of range, is refused with what is known.
//
// A new kind of player is one entry of the table in registry.cpp: its name,
// its options and a factory from the resolved settings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/players.h"

namespace search {

struct PlayerOption {
  // Count: a whole number in [low, high]; Number: a finite one in [low,
  // high]; Choice: one of `choices`; Path: any non-empty text (a file).
  enum class Type : uint8_t { Count, Number, Choice, Path };
  std::string name;
  Type type;
  std::string default_value;  // as text; "" for a path without a default
  double low = 0, high = 0;
  std::vector<std::string> choices;
  std::string about;
};

// Option values as given, by name, in the order given (a later one wins).
using OptionValues = std::vector<std::pair<std::string, std::string>>;

// A kind with every one of its options set: given or default, checked.
struct PlayerSettings {
  std::string kind;
  OptionValues values;  // every option of the kind, in the kind's order

  const std::string &text(std::string_view option) const;
  double number(std::string_view option) const;
  // "kind" or "kind:name=value,..." naming only options off their default.
  std::string spec() const;
  bool operator==(const PlayerSettings &o) const { return kind == o.kind && values == o.values; }
};

struct PlayerKind {
  std::string name;
  std::string about;
  std::vector<PlayerOption> options;
  std::function<std::unique_ptr<Player>(const PlayerSettings &)> make;
  // Whether the player is a SearchPlayer (its search can serve both sides).
  bool searches = false;
};

const std::vector<PlayerKind> &player_kinds();
// The names, in the table's order.
std::vector<std::string> player_names();
// The kind of that name; throws std::invalid_argument listing the known ones.
const PlayerKind &player_kind(std::string_view name);

// Checks `given` against the kind's options and fills in the defaults.
// Throws std::invalid_argument naming the fault and what is known.
PlayerSettings resolve_player(std::string_view name, const OptionValues &given);
// Splits "kind" or "kind:name=value,name=value" into the kind and its
// options (unchecked); throws std::invalid_argument on a malformed one.
std::pair<std::string, OptionValues> split_player_spec(std::string_view spec);
// split_player_spec then resolve_player.
PlayerSettings parse_player(std::string_view spec);

std::unique_ptr<Player> make_player(const PlayerSettings &settings);

// The search options of a searching kind's settings.
SearchOptions search_options(const PlayerSettings &settings);

// One line per kind with its options and defaults, for help texts.
std::string describe_players();

}  // namespace search
