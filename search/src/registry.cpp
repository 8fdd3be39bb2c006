/*
 * Keeps the table of player kinds and turns text such as search:iterations=5000,leaf=greedy into a
 * working player. A spec is split into a name and pairs, resolve_player checks the pairs against
 * the kind's options and fills in defaults, and make_player calls the kind's factory with the
 * result. For the searching kinds that factory goes through search_options, which converts the
 * text to typed fields. Bad names and values are reported by std::invalid_argument while
 * resolving, so later steps can rely on checked settings.
 */
#include "search/registry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "search/best_response.h"

namespace search {

namespace {

using Type = PlayerOption::Type;

// The greedy prior is the default of the open tree only: search-v1 plays
// as it always has.
std::vector<PlayerOption> search_option_list(const char *prior) {
  // The two numbers are the inclusive bounds of a Count or Number; a Choice leaves them at 0 and
  // lists its words instead. search_options looks these names up as text, so a renamed option must
  // be renamed there too.
  return {
      {"iterations", Type::Count, "1000", 1, 1 << 24, {}, "iterations a choice (about 200 bytes each)"},
      {"selector", Type::Choice, "exp3", 0, 0, {"exp3", "rm"}, "bandit: Exp3 or regret matching"},
      {"exploration", Type::Number, "-1", -1, 1, {}, "uniform share of a bandit; below 0: 0.1 exp3, 0.05 rm"},
      {"leaf", Type::Choice, "hp", 0, 0, {"hp", "rollout", "greedy"}, "HP value, random or greedy rollout"},
      {"rollout_updates", Type::Count, "20", 0, 100000, {}, "updates of a rollout, then the HP evaluation"},
      {"play_policy", Type::Choice, "nash", 0, 0, {"nash", "empirical"}, "policy the choice is drawn from"},
      {"temperature", Type::Number, "1", 0, 1e6, {}, "draw from policy^(1/T); 0 plays the likeliest"},
      {"prior", Type::Choice, prior, 0, 0, {"none", "greedy"}, "bandits start leaning to greedy's damage"},
      {"prior_weight", Type::Number, "0.3", 0, 100, {}, "strength of the prior"},
  };
}

// The evaluator a searching kind's settings ask for, or null for the
// search's own leaf values (options.leaf): a new leaf kind is a choice of
// the leaf option and a case here.
std::unique_ptr<Evaluator> leaf_evaluator(const PlayerSettings &) { return nullptr; }

std::unique_ptr<Player> make_search(const PlayerSettings &s) {
  return std::make_unique<SearchPlayer>(search_options(s), leaf_evaluator(s));
}

std::vector<PlayerKind> make_table() {
  std::vector<PlayerKind> t;
  t.push_back({"random", "uniform over the legal choices", {}, [](const PlayerSettings &) {
                 return std::unique_ptr<Player>(std::make_unique<RandomPlayer>());
               }});
  t.push_back({"greedy", "the move with the most expected damage", {}, [](const PlayerSettings &) {
                 return std::unique_ptr<Player>(std::make_unique<GreedyPlayer>());
               }});
  // This kind and the next share a factory; search_options tells them apart by the kind's name,
  // and only their default prior differs here.
  t.push_back({"search", "tree search, open-loop nodes grouped by the legal choices",
               search_option_list("greedy"), make_search, true});
  t.push_back({"search-v1", "tree search, a node per resulting state (about one turn deep)",
               search_option_list("none"), make_search, true});
  t.push_back(greedy_response_kind());
  return t;
}

std::string known_names() {
  std::string out;
  for (const auto &k : player_kinds()) out += (out.empty() ? "" : ", ") + k.name;
  return out;
}

// Gives, for example, selector=exp3|rm (default exp3) or iterations=N (default 1000). An option
// without a default shows none, which marks it as required.
std::string describe_option(const PlayerOption &o) {
  std::string s = o.name + "=";
  if (o.type == Type::Choice) {
    for (size_t i = 0; i < o.choices.size(); ++i) s += (i ? "|" : "") + o.choices[i];
  } else {
    s += o.type == Type::Path ? "PATH" : o.type == Type::Count ? "N" : "X";
  }
  if (!o.default_value.empty()) s += " (default " + o.default_value + ")";
  return s;
}

std::string known_options(const PlayerKind &k) {
  if (k.options.empty()) return "it takes no options";
  std::string s = "its options are ";
  for (size_t i = 0; i < k.options.size(); ++i) s += (i ? ", " : "") + describe_option(k.options[i]);
  return s;
}

// The value checked against its option; "" when fine, else the fault.
std::string check_value(const PlayerOption &o, const std::string &v) {
  // Only emptiness is tested; whether the path exists is not looked at here.
  if (o.type == Type::Path) return v.empty() ? "expected a path" : "";
  if (o.type == Type::Choice) {
    for (const auto &c : o.choices)
      if (v == c) return "";
    std::string s = "expected ";
    for (size_t i = 0; i < o.choices.size(); ++i) s += (i ? " or " : "") + o.choices[i];
    return s;
  }
  char buf[32];
  // Count bounds are printed in full because %g would show 16777216 as 1.67772e+07.
  std::snprintf(buf, sizeof buf, o.type == Type::Count ? "%.0f..%.0f" : "%g..%g", o.low, o.high);
  const std::string range = std::string(o.type == Type::Count ? "a whole number in " : "a number in ") + buf;
  // strtod would skip leading blanks and accept the rest, so they are refused first.
  if (v.empty() || std::isspace(static_cast<unsigned char>(v[0]))) return "expected " + range;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a fault.
  errno = 0;
  char *end = nullptr;
  const double x = std::strtod(v.c_str(), &end);
  // A character left at end refuses input such as 10x, and the finite test refuses inf and nan,
  // which strtod accepts.
  if (errno || *end || !std::isfinite(x) || x < o.low || x > o.high) return "expected " + range;
  // The value is tested, not its spelling: 1e3 passes as a count, 2.5 does not.
  if (o.type == Type::Count && x != std::floor(x)) return "expected " + range;
  return "";
}

}  // namespace

namespace {
// Built on first use, so a kind can be added during static initialisation without depending on the
// order of source files.
std::vector<PlayerKind> &table() {
  static std::vector<PlayerKind> t = make_table();
  return t;
}
}  // namespace

const std::vector<PlayerKind> &player_kinds() { return table(); }

// A kind with a known name is replaced in its place in the list; a new one goes to the end.
// Appending can move the whole vector, so references obtained from player_kind must not be held
// across this call.
void add_player_kind(PlayerKind kind) {
  for (PlayerKind &k : table())
    if (k.name == kind.name) {
      k = std::move(kind);
      return;
    }
  table().push_back(std::move(kind));
}

std::vector<std::string> player_names() {
  std::vector<std::string> out;
  for (const auto &k : player_kinds()) out.push_back(k.name);
  return out;
}

// The reference points into the table, not to a copy. An unknown name throws, with the known names
// in the message.
const PlayerKind &player_kind(std::string_view name) {
  for (const auto &k : player_kinds())
    if (k.name == name) return k;
  throw std::invalid_argument("unknown player '" + std::string(name) + "'; the built-in players are " +
                              known_names());
}

const std::string &PlayerSettings::text(std::string_view option) const {
  for (const auto &[name, value] : values)
    if (name == option) return value;
  throw std::invalid_argument("player '" + kind + "' has no option '" + std::string(option) + "'");
}

// Does no checking of its own: text that is not a number would read as 0. It relies on
// resolve_player having passed the value through check_value.
double PlayerSettings::number(std::string_view option) const {
  return std::strtod(text(option).c_str(), nullptr);
}

// Writes only what differs from the defaults, so a player with default settings is just its name.
// Parsing the result gives the same settings back as long as no value contains a comma. The
// comparison is by text, so 1000.0 is written out although the default is 1000.
std::string PlayerSettings::spec() const {
  const PlayerKind &k = player_kind(kind);
  std::string s = kind;
  char sep = ':';
  for (size_t i = 0; i < values.size(); ++i) {
    // Pairs values with options by position, which holds because resolve_player adds one value per
    // option in the same order.
    if (values[i].second == k.options[i].default_value) continue;
    s += sep + values[i].first + "=" + values[i].second;
    sep = ',';
  }
  return s;
}

// Starts from all the defaults and overwrites them in the order given, so the last of a repeated
// option wins, though each one is checked.
PlayerSettings resolve_player(std::string_view name, const OptionValues &given) {
  const PlayerKind &k = player_kind(name);
  PlayerSettings s{k.name, {}};
  for (const auto &o : k.options) s.values.emplace_back(o.name, o.default_value);
  for (const auto &[option, value] : given) {
    size_t i = 0;
    while (i < k.options.size() && k.options[i].name != option) ++i;
    if (i == k.options.size())
      throw std::invalid_argument("player '" + k.name + "' has no option '" + option + "'; " +
                                  known_options(k));
    const std::string fault = check_value(k.options[i], value);
    if (!fault.empty())
      throw std::invalid_argument("player '" + k.name + "' option " + option + "='" + value + "': " + fault);
    s.values[i].second = value;
  }
  // An empty default means that the user must supply the option; anything still empty here was not
  // given.
  for (size_t i = 0; i < k.options.size(); ++i)
    if (s.values[i].second.empty())
      throw std::invalid_argument("player '" + k.name + "' needs option " + k.options[i].name);
  return s;
}

// Checks form only, not whether names exist. The first colon ends the player's name and the first
// equals sign ends an option's name, so values may contain either. A bare trailing colon or comma
// is accepted, but an empty item between two commas throws.
std::pair<std::string, OptionValues> split_player_spec(std::string_view spec) {
  const size_t colon = spec.find(':');
  std::pair<std::string, OptionValues> out{std::string(spec.substr(0, colon)), {}};
  if (colon == std::string_view::npos) return out;
  std::string_view rest = spec.substr(colon + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0)
      throw std::invalid_argument("player '" + std::string(spec) + "': expected name=value, not '" +
                                  std::string(item) + "'");
    out.second.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return out;
}

PlayerSettings parse_player(std::string_view spec) {
  const auto [name, given] = split_player_spec(spec);
  return resolve_player(name, given);
}

// Looks the kind up again by name, so a kind replaced after the settings were resolved is built by
// its new factory.
std::unique_ptr<Player> make_player(const PlayerSettings &settings) {
  return player_kind(settings.kind).make(settings);
}

// Reads every search option by name, so the settings must come from a kind that declares them all;
// a missing one throws. The casts to whole numbers depend on the bounds already checked.
SearchOptions search_options(const PlayerSettings &s) {
  SearchOptions o;
  o.iterations = static_cast<uint32_t>(s.number("iterations"));
  o.selector = s.text("selector") == "rm" ? Selector::RegretMatching : Selector::Exp3;
  o.exploration = static_cast<float>(s.number("exploration"));
  const std::string &leaf = s.text("leaf");
  o.leaf = leaf == "rollout" ? Leaf::Rollout : leaf == "greedy" ? Leaf::Greedy : Leaf::Hp;
  o.rollout_updates = static_cast<uint32_t>(s.number("rollout_updates"));
  o.play = s.text("play_policy") == "empirical" ? PlayPolicy::Empirical : PlayPolicy::Nash;
  o.temperature = s.number("temperature");
  o.tree = s.kind == "search-v1" ? Tree::ByState : Tree::Open;
  // With prior=none both prior fields keep the defaults of SearchOptions, and the given
  // prior_weight is not read.
  if (s.text("prior") == "greedy") {
    o.prior = Prior::Greedy;
    o.prior_weight = static_cast<float>(s.number("prior_weight"));
  }
  return o;
}

std::string describe_players() {
  std::string out;
  for (const auto &k : player_kinds()) {
    out += "  " + k.name + ": " + k.about + "\n";
    for (const auto &o : k.options) out += "      " + describe_option(o) + "  " + o.about + "\n";
  }
  return out;
}

}  // namespace search
