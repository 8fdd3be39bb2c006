// zodizadive-write-battles: plays battles between random OU teams and writes
// them as a battle data file. A search player records its search's
// statistics; between random and greedy players the statistics are made up
// (but well formed).
//
// Every battle depends only on the seed and its index, whatever the number
// of threads, so a smaller --count writes a prefix of a larger one. With --trajectories it also writes random
// team-building trajectories (128-byte records), built the same way from the
// seed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "network/players.h"
#include "pkmn.h"
#include "pkmn_bytes.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_gen1_data.h"
#include "pkmn_splitmix.h"
#include "records/battle_record.h"
#include "records/trajectory.h"
#include "search/registry.h"
#include "threads/pool.h"

namespace {

using Rng = pkmn::SplitMix;

struct Options {
  uint64_t count = 100;
  uint64_t seed = 0;
  uint64_t start = 0;  // index of the first battle written
  std::string output = "-";
  // Above the engine's own limit (a draw at turn 1000), so by default every
  // battle finishes; a lower cap leaves long battles unfinished.
  uint32_t max_turns = 2000;
  // Iteration counts recorded between random and greedy players, drawn from
  // 0..invented_iterations.
  uint32_t invented_iterations = 1000;
  std::string players[2] = {"random", "random"};
  // The search flags given, as registry options, for any side that
  // searches; a side's own options come after them.
  search::OptionValues search;
  // --network: the weight file of every side that can use one (a search
  // then values its leaves with it).
  std::string network;
  uint32_t threads = 1;
  // Mixed into every battle's own seed: the same teams (and player draws
  // from the same stream) meet other rolls, so that two runs measure how
  // much the teams decide. 0: the seed's own rolls.
  uint64_t chance_seed = 0;
  std::string trajectories;  // empty: none
  uint64_t teams = 1000;
  bool quiet = false;
  bool check_only = false;  // parse and check the options, write nothing
  int progress = -1;        // -1: when standard error is a terminal
};

constexpr const char *USAGE =
    "usage: zodizadive-write-battles [options]\n"
    "Plays battles between random OU teams and writes them as battle records, one\n"
    "after another.\n"
    "  -n, --count N           battles to write (default 100)\n"
    "  -s, --seed S            seed (default 0); battle i depends only on S and i\n"
    "      --chance-seed C     every battle keeps the seed's teams but rolls its own\n"
    "                          dice from C too (default 0: from the seed alone)\n"
    "      --start I           write battles I to I+N-1 (default 0), so that files\n"
    "                          written from consecutive starts join into one\n"
    "  -o, --output PATH       output file, '-' for standard output (default '-')\n"
    "  -t, --max-turns T       stop a battle after T updates (turns and forced\n"
    "                          switches), leaving its result unfinished\n"
    "                          (default 2000, at most 65535)\n"
    "  -p, --player KIND       both players: a built-in player, alone or with\n"
    "                          options as KIND:NAME=VALUE,... (default random;\n"
    "                          see --list-players)\n"
    "      --p1 KIND, --p2 KIND  one player\n"
    "      --list-players      the built-in players and their options\n"
    "      --threads T         battles played on T threads (default 1); the output\n"
    "                          is the same for every T\n"
    "Search (for every searching player, before its own options; the statistics\n"
    "recorded are those of player 1's search when it searches, else player 2's;\n"
    "two sides with the same search player share one search per turn):\n"
    "      --iterations N      search iterations per turn (default 1000; each\n"
    "                          thread holds about 200 bytes per iteration)\n"
    "      --selector NAME     exp3 or rm (regret matching) (default exp3)\n"
    "      --exploration X     uniform share of every bandit's strategy, 0..1\n"
    "                          (default 0.1 for exp3, 0.05 for rm)\n"
    "      --leaf NAME         the search's leaf evaluation: any leaf of\n"
    "                          --list-players (default hp)\n"
    "      --rollout-updates N random updates of a rollout before the HP\n"
    "                          evaluation (default 20)\n"
    "      --play-policy NAME  empirical or nash: the policy a search player draws\n"
    "                          its choice from (default nash)\n"
    "      --temperature X     draw from the policy raised to 1/X; 0 plays its most\n"
    "                          likely choice (default 1)\n"
    "      --network PATH      a weight file of gen1_training.model: the network\n"
    "                          player's, and a search's leaf value (leaf=network)\n"
    "Random and greedy players only:\n"
    "      --invented-iterations N  iteration counts recorded, drawn from 0..N\n"
    "                          (default 1000)\n"
    "Other:\n"
    "      --trajectories PATH also write random team-building trajectories to PATH\n"
    "      --teams N           trajectories to write (default 1000)\n"
    "      --progress          a progress bar on standard error (default: when it\n"
    "                          is a terminal)\n"
    "      --no-progress       no progress bar\n"
    "  -q, --quiet             no summary and no progress bar on standard error\n"
    "      --check-options     check the options and exit (0 if they would run)\n"
    "                          without writing anything\n"
    "  -h, --help              this text\n"
    "  -V, --version           the version\n";

void usage(FILE *f) { std::fputs(USAGE, f); }

// Whether the usage text names the option, as "-x," "-x " or "--xy ": the
// options it documents are the ones there are.
bool documented(const std::string &option) {
  const std::string text = USAGE;
  for (const char after : {' ', ','})
    if (text.find(" " + option + after) != std::string::npos) return true;
  return false;
}

// Decimal digits only: a zero-padded shard index ("010") is ten, never an
// octal eight, and signs, spaces and hexadecimal are refused.
bool parse_u64(const char *s, uint64_t max, uint64_t &out) {
  if (!s || !*s || std::strspn(s, "0123456789") != std::strlen(s)) return false;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (errno || *end || v > max) return false;
  out = v;
  return true;
}

// A finite number in [low, high].
bool parse_double(const char *s, double low, double high, double &out) {
  // Decimal notation only (strtod would also take hexadecimal and "inf").
  if (!s || !*s || std::strspn(s, "0123456789.eE+-") != std::strlen(s)) return false;
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(s, &end);
  if (errno || *end || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

// The player spec resolved against the registry, after the search flags for
// a side that searches and --network for a side that takes a network.
search::PlayerSettings player_settings(const std::string &spec, const Options &o) {
  auto [name, given] = search::split_player_spec(spec);
  const search::PlayerKind &kind = search::player_kind(name);
  if (kind.searches) given.insert(given.begin(), o.search.begin(), o.search.end());
  const bool takes_network = std::any_of(kind.options.begin(), kind.options.end(),
                                         [](const auto &x) { return x.name == "network"; });
  if (!o.network.empty() && takes_network) {
    given.insert(given.begin(), {"network", o.network});
    if (kind.searches) given.insert(given.begin(), {"leaf", "network"});
  }
  return search::resolve_player(name, given);
}

// "" when fine, else the fault. A player that reads a weight file is made
// once here, so that a bad file is refused before any battle is played.
std::string check_player(const std::string &spec, const Options &o) {
  try {
    const search::PlayerSettings s = player_settings(spec, o);
    bool reads = false;
    for (const auto &[name, value] : s.values)
      reads |= (name == "network" && value != "none") || (name == "leaf" && value == "network");
    if (reads) search::make_player(s);
    return "";
  } catch (const std::invalid_argument &e) {
    return e.what();
  }
}

// Returns 0 to run, 1 for a usage error, 2 for help, 3 for the version, 4
// for the player list.
int parse(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    auto bad = [&](const char *what) {
      std::fprintf(stderr, "zodizadive-write-battles: %s: %s\n", a.c_str(), what);
      return 1;
    };
    if (a == "-h" || a == "--help") return 2;
    if (a == "-V" || a == "--version") return 3;
    if (a == "--list-players") return 4;
    if (a == "-q" || a == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (a == "--check-options") {
      o.check_only = true;
      continue;
    }
    if (a == "--progress" || a == "--no-progress") {
      o.progress = a == "--progress";
      continue;
    }
    if (!v) return bad(documented(a) ? "missing value" : "unknown option");
    ++i;
    if (a == "-n" || a == "--count") {
      if (!parse_u64(v, UINT64_MAX, o.count)) return bad("expected a count");
    } else if (a == "-s" || a == "--seed") {
      if (!parse_u64(v, UINT64_MAX, o.seed)) return bad("expected an unsigned seed");
    } else if (a == "--chance-seed") {
      if (!parse_u64(v, UINT64_MAX, o.chance_seed)) return bad("expected an unsigned seed");
    } else if (a == "--start") {
      if (!parse_u64(v, UINT64_MAX, o.start)) return bad("expected a battle index");
    } else if (a == "-o" || a == "--output") {
      o.output = v;
    } else if (a == "-t" || a == "--max-turns") {
      if (!parse_u64(v, 65535, n)) return bad("expected 0..65535");
      o.max_turns = static_cast<uint32_t>(n);
    } else if (a == "--invented-iterations") {
      if (!parse_u64(v, UINT32_MAX, n)) return bad("expected 0..4294967295");
      o.invented_iterations = static_cast<uint32_t>(n);
    } else if (a == "--iterations") {
      // Each thread's tree holds about 200 bytes per iteration.
      if (!parse_u64(v, 1u << 24, n) || n == 0) return bad("expected 1..16777216");
      o.search.emplace_back("iterations", std::to_string(n));
    } else if (a == "--selector") {
      if (std::strcmp(v, "exp3") && std::strcmp(v, "rm")) return bad("expected exp3 or rm");
      o.search.emplace_back("selector", v);
    } else if (a == "--exploration") {
      double x;
      if (!parse_double(v, 0, 1, x)) return bad("expected a number in 0..1");
      o.search.emplace_back("exploration", v);
    } else if (a == "--leaf") {
      // Checked here, where every side may not search, against the
      // registry's own list of leaves.
      try {
        search::resolve_player("search", {{"leaf", v}});
      } catch (const std::invalid_argument &e) {
        return bad(e.what());
      }
      o.search.emplace_back("leaf", v);
    } else if (a == "--rollout-updates") {
      if (!parse_u64(v, 100000, n)) return bad("expected 0..100000");
      o.search.emplace_back("rollout_updates", std::to_string(n));
    } else if (a == "--play-policy") {
      if (std::strcmp(v, "empirical") && std::strcmp(v, "nash")) return bad("expected empirical or nash");
      o.search.emplace_back("play_policy", v);
    } else if (a == "--temperature") {
      double x;
      if (!parse_double(v, 0, 1e6, x)) return bad("expected a number >= 0");
      o.search.emplace_back("temperature", v);
    } else if (a == "--network") {
      if (!*v) return bad("expected a path");
      o.network = v;
    } else if (a == "--threads") {
      if (!parse_u64(v, 1024, n) || n == 0) return bad("expected 1..1024");
      o.threads = static_cast<uint32_t>(n);
    } else if (a == "-p" || a == "--player") {
      o.players[0] = o.players[1] = v;
    } else if (a == "--trajectories") {
      if (!*v) return bad("expected a path");
      o.trajectories = v;
    } else if (a == "--teams") {
      if (!parse_u64(v, UINT64_MAX, o.teams)) return bad("expected a count");
    } else if (a == "--p1" || a == "--p2") {
      o.players[a == "--p2"] = v;
    } else {
      --i;
      return bad("unknown option");
    }
  }
  if (o.count > 0 && o.start > UINT64_MAX - (o.count - 1)) {
    std::fprintf(stderr,
                 "zodizadive-write-battles: --start %llu with --count %llu goes past the last battle "
                 "index, %llu\n",
                 static_cast<unsigned long long>(o.start), static_cast<unsigned long long>(o.count),
                 static_cast<unsigned long long>(UINT64_MAX));
    return 1;
  }
  // After every flag, so that the search flags count wherever they stand.
  for (const std::string &p : o.players) {
    const std::string fault = check_player(p, o);
    if (!fault.empty()) {
      std::fprintf(stderr, "zodizadive-write-battles: %s\n", fault.c_str());
      return 1;
    }
  }
  return 0;
}

constexpr size_t SIDE = PKMN_GEN1_SIDE_SIZE;

uint16_t get16(const uint8_t *p) { return pkmn_load16(p); }

// k fractions of 65535 that sum to exactly 65535, heaviest on `favour`.
void policy(Rng &rng, uint32_t k, uint32_t favour, double favour_weight, uint16_t *out) {
  double w[9];
  double total = 0;
  for (uint32_t i = 0; i < k; ++i) {
    // Some entries exactly zero, as a search that never tried them leaves.
    w[i] = rng.below(4) == 0 ? 0.0 : rng.unit();
    total += w[i];
  }
  w[favour] += favour_weight * (total + 1.0);
  total += favour_weight * (total + 1.0);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < k; ++i) {
    out[i] = static_cast<uint16_t>(w[i] / total * 65535.0);
    sum += out[i];
  }
  out[favour] = static_cast<uint16_t>(out[favour] + (65535 - sum));
}

double hp_fraction(const pkmn_gen1_battle &b, int player) {
  const uint8_t *side = b.bytes + player * SIDE;
  double hp = 0, max = 0;
  for (int i = 0; i < 6; ++i) {
    const uint8_t *p = side + i * PKMN_GEN1_POKEMON_SIZE;
    hp += get16(p + PKMN_GEN1_POKEMON_HP);
    max += get16(p + PKMN_GEN1_POKEMON_STATS);
  }
  return max > 0 ? hp / max : 0.0;
}

uint16_t fraction(double x) {
  if (x < 0) x = 0;
  if (x > 1) x = 1;
  return static_cast<uint16_t>(x * 65535.0 + 0.5);
}

// The signal that asked the tool to stop (Ctrl-C, a hangup, a kill), or 0.
// Battles in progress are dropped, so the output keeps only whole records.
std::atomic<int> stop_signal{0};
// Set by a stop signal or a failure: the battles in progress, and their
// searches (polled every iteration), end at once.
std::atomic<bool> stopping{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

void on_stop_signal(int signal) {
  stop_signal.store(signal);
  stopping.store(true);
}

// Reported once, whichever thread runs out first.
void out_of_memory(const char *what) {
  static std::atomic<bool> said{false};
  stopping.store(true);
  if (!said.exchange(true)) {
    std::fprintf(stderr, "zodizadive-write-battles: out of memory %s\n", what);
  }
}

// A battle's thread met an error it cannot go on from: said once, and the
// run stops after the records in hand, as on a failed write.
void battle_failed(const char *what) {
  static std::atomic<bool> said{false};
  stopping.store(true);
  if (!said.exchange(true)) std::fprintf(stderr, "zodizadive-write-battles: a battle failed: %s\n", what);
}

void catch_stop_signals() {
  struct sigaction action{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// Records to a file, buffered in whole records and written in large chunks.
// A write that fails part-way (a full disk) is cut back to the end of the
// last record it wrote whole, so readers of the file never meet a partial
// record. A pipe cannot be cut back; standard output is cut only when it is
// a regular file not opened for appending.
struct Writer {
  int fd = -1;
  bool can_cut = false;
  off_t start = 0;           // where the first record went
  uint64_t whole = 0;        // bytes of whole records in the file
  uint64_t records = 0;      // whole records in the file
  std::vector<uint8_t> buf;  // whole records not yet written
  std::vector<size_t> ends;  // each record's end in buf
  bool failed = false;
  int error = 0;  // errno of the failure

  void attach(int descriptor) {
    fd = descriptor;
    struct stat st{};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && !(flags & O_APPEND)) {
      const off_t at = ::lseek(fd, 0, SEEK_CUR);
      can_cut = at >= 0;
      start = at < 0 ? 0 : at;
    }
  }
  void end_record() { ends.push_back(buf.size()); }
  void flush() {
    size_t done = 0;
    while (done < buf.size() && !failed) {
      const ssize_t n = ::write(fd, buf.data() + done, buf.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        error = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    size_t kept = 0, count = 0;
    for (size_t end : ends) {
      if (end > done) break;
      kept = end, ++count;
    }
    whole += kept, records += count;
    if (failed && done > kept && can_cut) {
      // ftruncate needs no free space; the tail of a cut record goes.
      if (::ftruncate(fd, start + static_cast<off_t>(whole)) != 0) can_cut = false;
    }
    buf.clear();
    ends.clear();
  }
  // Flushes and closes (standard output is left open); false on any failure.
  bool finish(bool close_fd) {
    flush();
    if (close_fd && ::close(fd) != 0 && !failed) failed = true, error = errno;
    return !failed;
  }
};

struct Stats {
  uint64_t battles = 0, updates = 0, bytes = 0, unfinished = 0;
  void add(const Stats &o) {
    battles += o.battles, updates += o.updates, bytes += o.bytes, unfinished += o.unfinished;
  }
};

// What one thread plays with; a search's tree is reused by every battle.
// Two sides with the same searching player share one player and one search
// a turn.
struct Players {
  std::unique_ptr<search::Player> own[2];
  search::Player *side[2];
  search::SearchPlayer *shared = nullptr;  // both sides' search, when shared

  explicit Players(const Options &o) {
    search::PlayerSettings settings[2];
    for (int p = 0; p < 2; ++p) settings[p] = player_settings(o.players[p], o);
    own[0] = search::make_player(settings[0]);
    const bool same = settings[0] == settings[1] && search::player_kind(settings[0].kind).searches;
    if (!same) own[1] = search::make_player(settings[1]);
    side[0] = own[0].get();
    side[1] = same ? own[0].get() : own[1].get();
    if (same) shared = static_cast<search::SearchPlayer *>(own[0].get());
    // A signal or a failure ends a search of millions of iterations at once.
    for (auto &player : own)
      if (auto *searcher = dynamic_cast<search::SearchPlayer *>(player.get())) searcher->stop_when(&stopping);
  }
};

// Plays battle `index` and appends its record to out. Returns false (with a
// message) if the engine misbehaves.
bool play(const Options &o, Players &players, uint64_t index, std::vector<uint8_t> &out, Stats &stats) {
  Rng rng{o.seed ^ (index * 0xD1B54A32D192ED03ULL)};
  rng.next();
  pkmn_gen1_team teams[2];
  for (auto &t : teams) {
    uint64_t team_seed = rng.next();
    if (int err = pkmn_gen1_team_random_ou(&team_seed, &t)) {
      std::fprintf(stderr, "zodizadive-write-battles: team: %s\n", pkmn_gen1_build_error(err));
      return false;
    }
  }
  pkmn_gen1_battle battle;
  uint64_t battle_seed = rng.next();
  if (o.chance_seed) battle_seed ^= Rng{o.chance_seed ^ (index * 0xD1B54A32D192ED03ULL)}.next();
  pkmn_gen1_battle_build(&battle, &teams[0], &teams[1], battle_seed);
  pkmn_gen1_battle_options options;
  std::memset(&options, 0, sizeof options);
  pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
  pkmn_result result = pkmn_gen1_battle_update(&battle, 0, 0, &options);
  if (result != 0x50) {
    std::fprintf(stderr, "zodizadive-write-battles: battle %llu: first update gave 0x%02X\n",
                 static_cast<unsigned long long>(index), result);
    return false;
  }

  const size_t start = records::battle::begin(out, battle.bytes);

  uint32_t turns = 0;
  while (pkmn_result_type(result) == PKMN_RESULT_NONE && turns < o.max_turns) {
    if (stopping.load(std::memory_order_relaxed)) return false;
    pkmn_choice choices[2][9];
    uint32_t k[2], pick[2];
    for (int p = 0; p < 2; ++p) {
      k[p] = search::legal_choices(battle, result, static_cast<pkmn_player>(p), choices[p]);
      if (k[p] < 1 || k[p] > 9) {
        std::fprintf(stderr, "zodizadive-write-battles: battle %llu: %u choices\n",
                     static_cast<unsigned long long>(index), k[p]);
        return false;
      }
    }
    // A shared search serves both sides; else the record keeps the search of
    // the first side that searched.
    const pkmn_gen1_chance_durations &durations = *pkmn_gen1_battle_options_chance_durations(&options);
    const search::SearchOutput *searched =
        players.shared ? &players.shared->analyse(battle, result, rng, &durations) : nullptr;
    for (int p = 0; p < 2; ++p) {
      const auto player = static_cast<pkmn_player>(p);
      const pkmn_choice c = players.shared ? players.shared->pick(*searched, player, rng)
                                           : players.side[p]->choose(battle, durations, result, player, rng);
      if (!searched) searched = players.side[p]->last_search();
      pick[p] = static_cast<uint32_t>(std::find(choices[p], choices[p] + k[p], c) - choices[p]);
      if (pick[p] == k[p]) {
        std::fprintf(stderr, "zodizadive-write-battles: battle %llu: unlisted choice 0x%02X\n",
                     static_cast<unsigned long long>(index), c);
        return false;
      }
    }
    // A search cut short by a stop is no record of the configured search.
    if (searched && stopping.load(std::memory_order_relaxed)) return false;

    records::battle::Record::Update update{};
    for (int p = 0; p < 2; ++p) {
      update.players[p].k = static_cast<uint8_t>(k[p]);
      update.players[p].choice = choices[p][pick[p]];
    }
    if (searched) {
      update.iterations = searched->iterations;
      update.empirical_value = search::quantise_value(searched->empirical_value);
      update.nash_value = search::quantise_value(searched->nash_value);
      for (int p = 0; p < 2; ++p) {
        search::quantise_policy(searched->empirical_policy[p], searched->k[p],
                                update.players[p].empirical_policy.data());
        search::quantise_policy(searched->nash_policy[p], searched->k[p],
                                update.players[p].nash_policy.data());
      }
    } else {
      const double lead = hp_fraction(battle, 0) - hp_fraction(battle, 1);
      const double nash = 0.5 + 0.45 * lead + 0.05 * (rng.unit() * 2 - 1);
      const double empirical = nash + 0.05 * (rng.unit() * 2 - 1);
      update.iterations = static_cast<uint32_t>(
          (static_cast<uint64_t>(rng.next() >> 32) * (uint64_t{o.invented_iterations} + 1)) >> 32);
      update.empirical_value = fraction(empirical);
      update.nash_value = fraction(nash);
      for (int p = 0; p < 2; ++p) {
        policy(rng, k[p], pick[p], 1.0, update.players[p].nash_policy.data());
        policy(rng, k[p], pick[p], 0.3, update.players[p].empirical_policy.data());
      }
    }
    records::battle::append_update(out, update);

    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&battle, choices[0][pick[0]], choices[1][pick[1]], &options);
    ++turns;
    if (result == PKMN_RESULT_ERROR) {
      std::fprintf(stderr,
                   "zodizadive-write-battles: battle %llu turn %u: engine refused listed "
                   "choices 0x%02X 0x%02X\n",
                   static_cast<unsigned long long>(index), turns, choices[0][pick[0]], choices[1][pick[1]]);
      return false;
    }
  }

  const size_t size = out.size() - start;
  // --max-turns is at most 65535, so every record played fits its header.
  if (!records::battle::finish(out.data() + start, size, turns, result)) {
    std::fprintf(stderr, "zodizadive-write-battles: battle %llu: %u updates do not fit one record\n",
                 static_cast<unsigned long long>(index), turns);
    return false;
  }
  stats.battles += 1;
  stats.updates += turns;
  stats.bytes += size;
  stats.unfinished += pkmn_result_type(result) == PKMN_RESULT_NONE;
  return true;
}

// One team-building trajectory: an OU team built by picking uniformly among
// the actions legal at each step (a species not yet taken while a slot is
// free, or an open move of a member with fewer than four), then a lead; every
// step weighted. Action indices follow records::trajectory::species_actions.
void trajectory(uint64_t seed, uint64_t index, uint8_t out[records::trajectory::record_size]) {
  constexpr size_t MAX_POOL = PKMN_GEN1_OU_MAX_POOL;
  // The species with a pool, ascending, and each one's first action index.
  struct Index {
    std::array<uint8_t, PKMN_GEN1_SPECIES_COUNT + 1> pool{};
    std::array<uint16_t, PKMN_GEN1_SPECIES_COUNT + 1> of{};
    uint8_t species[PKMN_GEN1_SPECIES_COUNT] = {};
    uint32_t count = 0;
    Index() {
      for (uint8_t sp = 1; sp <= PKMN_GEN1_SPECIES_COUNT; ++sp) {
        const uint8_t *moves = nullptr;
        pool[sp] = static_cast<uint8_t>(pkmn_gen1_ou_pool(sp, &moves));
        if (pool[sp]) species[count++] = sp;
      }
      of = records::trajectory::species_actions(pool);
    }
  };
  static const Index index_of;
  const uint16_t *species_action = index_of.of.data();
  const uint32_t species_count = index_of.count;
  Rng rng{seed ^ 0x5851F42D4C957F2DULL ^ (index * 0xD1B54A32D192ED03ULL)};
  rng.next();
  struct Member {
    uint8_t species;
    uint8_t open[MAX_POOL];  // positions in the pool not yet given
    uint32_t open_count, given;
  } team[6];
  uint32_t size = 0;
  uint8_t left[PKMN_GEN1_SPECIES_COUNT];
  uint32_t left_count = species_count;
  std::memcpy(left, index_of.species, species_count);
  uint16_t actions[31];
  uint32_t steps = 0;
  while (steps < 30) {
    uint32_t n = size < 6 ? left_count : 0;
    for (uint32_t m = 0; m < size; ++m) n += team[m].given < 4 ? team[m].open_count : 0;
    if (n == 0) break;
    uint32_t pick = rng.below(n);
    if (size < 6 && pick < left_count) {
      Member &m = team[size++];
      m.species = left[pick];
      std::memmove(left + pick, left + pick + 1, left_count - pick - 1);
      --left_count;
      m.open_count = index_of.pool[m.species];
      for (uint32_t k = 0; k < m.open_count; ++k) m.open[k] = static_cast<uint8_t>(k);
      m.given = 0;
      actions[steps++] = species_action[m.species];
      continue;
    }
    if (size < 6) pick -= left_count;
    for (uint32_t i = 0; i < size; ++i) {
      Member &m = team[i];
      const uint32_t open = m.given < 4 ? m.open_count : 0;
      if (pick >= open) {
        pick -= open;
        continue;
      }
      const uint8_t position = m.open[pick];
      std::memmove(m.open + pick, m.open + pick + 1, m.open_count - pick - 1);
      --m.open_count;
      ++m.given;
      actions[steps++] = static_cast<uint16_t>(species_action[m.species] + 1 + position);
      break;
    }
  }
  actions[steps++] = species_action[team[rng.below(size)].species];
  records::trajectory::Trajectory record;
  record.score = static_cast<uint8_t>(rng.below(3));
  record.value = static_cast<uint16_t>(rng.next() >> 48);
  for (uint32_t t = 0; t < steps; ++t) {
    record.steps[t] = {actions[t], static_cast<uint16_t>(1 + rng.below(65535))};
  }
  record.write(out);
}

// A progress bar on standard error, redrawn at most ten times a second.
struct Progress {
  bool on = false;
  const char *what = "";
  uint64_t total = 0;
  double last = -1, start = 0;
  void begin(const char *name, uint64_t count) { what = name, total = count, last = -1, start = now(); }
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  }
  void show(uint64_t done, uint64_t bytes, bool final = false) {
    if (!on) return;
    const double t = now();
    if (!final && t - last < 0.1) return;
    last = t;
    constexpr int WIDTH = 30;
    const int filled = total ? static_cast<int>(WIDTH * done / total) : WIDTH;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[WIDTH] = 0;
    // Time left at the pace so far (searched battles can take hours).
    const double spent = t - start;
    char time[32] = "";
    if (final)
      std::snprintf(time, sizeof time, ", %.1f s", spent);
    else if (done > 0 && spent >= 1)
      std::snprintf(time, sizeof time, ", %.0f s left", spent * (total - done) / done);
    std::fprintf(stderr, "\r%s [%s] %llu/%llu %.1f MB%s   %s", what, bar,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                 static_cast<double>(bytes) / 1e6, time, final ? "\n" : "");
    std::fflush(stderr);
  }
};

int open_output(const std::string &path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void report_interrupt(const std::string &path, uint64_t records, const char *what) {
  std::fprintf(stderr, "zodizadive-write-battles: interrupted (%s); %s holds %llu whole %s\n",
               strsignal(stop_signal), path.c_str(), static_cast<unsigned long long>(records), what);
}

// After a failed write: what the file still holds, when it could be cut back.
void report_kept(const Writer &w, const std::string &path, const char *what) {
  if (w.can_cut) {
    std::fprintf(stderr, "zodizadive-write-battles: %s holds %llu whole %s\n", path.c_str(),
                 static_cast<unsigned long long>(w.records), what);
  }
}

// Battles played on o.threads workers and handed to take(index, record,
// stats) in index order:
//   workers --record i--> slot i % W --> this thread --take--> output
// A worker claims an index only while it is fewer than W ahead of the one
// taken last and the records waiting hold under WAITING_BYTES, so memory
// stays bounded. W is 1,024 a thread: a stalled battle can run a thousand
// turns, twenty times the mean, and the other workers must keep playing
// past it rather than wait (4 a thread kept 2 of 6 cores busy, 64 fewer
// than 1,024 behind such a battle).
// Returns false when a battle failed (its worker said why) or take returned
// false.
template <class Take>
bool play_all(const Options &o, Take take) {
  const uint64_t window = 1024 * uint64_t{o.threads};
  constexpr size_t WAITING_BYTES = size_t{256} << 20;
  struct Slot {
    std::vector<uint8_t> bytes;
    Stats stats;
    bool ready = false, ok = false;
  };
  std::vector<Slot> slots(window);
  std::mutex m;
  std::condition_variable ready, room;
  uint64_t next = 0, taken = 0;
  size_t waiting = 0;  // bytes of the records played but not yet taken
  bool stop = false;
  auto work = [&] {
    // Without its players (out of memory) a worker still takes its battles,
    // failing each at once, so that every claimed index is answered.
    std::unique_ptr<Players> players;
    try {
      players = std::make_unique<Players>(o);
    } catch (const std::bad_alloc &) {
      out_of_memory("for the search's tree (about 200 bytes per --iterations, on each of --threads)");
    } catch (const std::exception &e) {
      battle_failed(e.what());
    }
    std::vector<uint8_t> buf;
    std::unique_lock lock(m);
    for (;;) {
      room.wait(lock, [&] {
        return stop || next >= o.count ||
               (next < taken + window && (waiting < WAITING_BYTES || next == taken));
      });
      if (stop || next >= o.count) return;
      const uint64_t i = next++;
      lock.unlock();
      buf.clear();
      Stats played;
      bool ok = false;
      try {
        ok = players && play(o, *players, o.start + i, buf, played);
      } catch (const std::bad_alloc &) {
        out_of_memory("while playing a battle");
        buf.clear();
      } catch (const std::exception &e) {
        battle_failed(e.what());
        buf.clear();
      }
      lock.lock();
      Slot &s = slots[i % window];
      s.bytes.swap(buf);
      waiting += s.bytes.size();
      s.stats = played;
      s.ok = ok;
      s.ready = true;
      ready.notify_all();
    }
  };
  const uint64_t count = std::min<uint64_t>(o.threads, std::max<uint64_t>(o.count, 1));
  Threads::Pool pool(count);
  bool ok = true;
  if (auto error = pool.start_error()) {
    // Fewer threads write the same file; none cannot.
    std::string what = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception &e) {
      what = e.what();
    } catch (...) {}
    std::fprintf(stderr, "zodizadive-write-battles: cannot start thread %llu of %llu: %s\n",
                 static_cast<unsigned long long>(pool.threads() + 1), static_cast<unsigned long long>(count),
                 what.c_str());
    ok = pool.threads() > 0;
  }
  auto task = [&](std::size_t) { work(); };
  if (ok) pool.start(task);
  std::vector<uint8_t> record;
  for (uint64_t i = 0; i < o.count && ok; ++i) {
    Stats played;
    bool played_ok;
    {
      std::unique_lock lock(m);
      Slot &s = slots[i % window];
      ready.wait(lock, [&] { return s.ready; });
      s.ready = false;
      record.swap(s.bytes);
      waiting -= record.size();
      played = s.stats;
      played_ok = s.ok;
      taken = i + 1;
    }
    room.notify_all();
    try {
      ok = played_ok && take(i, record, played);
    } catch (const std::bad_alloc &) {
      out_of_memory("for the records waiting to be written");
      ok = false;
    }
  }
  {
    std::lock_guard lock(m);
    stop = true;
  }
  room.notify_all();
  pool.wait();
  return ok;
}

bool write_trajectories(const Options &o, Progress &progress) {
  Writer w;
  const int fd = open_output(o.trajectories);
  if (fd < 0) {
    std::fprintf(stderr, "zodizadive-write-battles: %s: %s\n", o.trajectories.c_str(), std::strerror(errno));
    return false;
  }
  w.attach(fd);
  progress.begin("trajectories", o.teams);
  constexpr size_t CHUNK = 1u << 20;
  uint8_t record[records::trajectory::record_size];
  for (uint64_t i = 0; i < o.teams && !w.failed && !stop_signal.load(); ++i) {
    trajectory(o.seed, i, record);
    w.buf.insert(w.buf.end(), record, record + sizeof record);
    w.end_record();
    if (w.buf.size() >= CHUNK) w.flush();
    progress.show(i + 1, (i + 1) * sizeof record, i + 1 == o.teams);
  }
  if (!w.finish(true)) {
    if (progress.on) std::fputc('\n', stderr);
    std::fprintf(stderr, "zodizadive-write-battles: %s: write failed: %s\n", o.trajectories.c_str(),
                 std::strerror(w.error));
    report_kept(w, o.trajectories, "trajectories");
    return false;
  }
  if (stop_signal) {
    if (progress.on) std::fputc('\n', stderr);
    report_interrupt(o.trajectories, w.records, "trajectories");
    return false;
  }
  return true;
}

// The two outputs are one file: the same path, or names of one file.
bool same_file(const struct stat &a, const std::string &path) {
  struct stat b{};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int refuse_same_file(const Options &o) {
  std::fprintf(stderr,
               "zodizadive-write-battles: --trajectories %s names the battle output file; "
               "give each output a file of its own\n",
               o.trajectories.c_str());
  return 2;
}

}  // namespace

int run(int argc, char **argv) {
  network::register_players();
  Options o;
  switch (parse(argc, argv, o)) {
    case 1:
      usage(stderr);
      return 2;
    case 2:
      usage(stdout);
      return 0;
    case 3:
      std::puts("zodizadive-write-battles " ZODIZADIVE_VERSION);
      return 0;
    case 4:
      std::fputs(search::describe_players().c_str(), stdout);
      return 0;
    default:
      break;
  }
  // A job checks its settings here before it records them anywhere.
  if (o.check_only) return 0;
  Progress progress;
  progress.on = !o.quiet && (o.progress == 1 || (o.progress == -1 && isatty(STDERR_FILENO)));
  // Nothing to write to standard output: only trajectories were asked for.
  const bool battles = o.count > 0 || o.output != "-";
  const bool to_stdout = o.output == "-";
  if (battles && to_stdout && isatty(STDOUT_FILENO)) {
    std::fputs("zodizadive-write-battles: refusing to write records to a terminal; use -o PATH\n", stderr);
    return 2;
  }
  // Writing both outputs to one file would leave only the trajectories.
  const bool both = battles && !o.trajectories.empty();
  struct stat existing{};
  bool existed = false;
  if (both) {
    if (!to_stdout && o.output == o.trajectories) return refuse_same_file(o);
    if (to_stdout ? ::fstat(STDOUT_FILENO, &existing) == 0
                  : (existed = ::stat(o.output.c_str(), &existing) == 0)) {
      if (same_file(existing, o.trajectories)) return refuse_same_file(o);
    }
  }
  catch_stop_signals();
  if (battles) {
    const int fd = to_stdout ? STDOUT_FILENO : open_output(o.output);
    if (fd < 0) {
      std::fprintf(stderr, "zodizadive-write-battles: %s: %s\n", o.output.c_str(), std::strerror(errno));
      return 1;
    }
    // A new file may still be the trajectories' (two spellings of one path).
    struct stat created{};
    if (both && !to_stdout && !existed && ::fstat(fd, &created) == 0 && same_file(created, o.trajectories)) {
      ::close(fd);
      ::unlink(o.output.c_str());
      return refuse_same_file(o);
    }
    Writer w;
    w.attach(fd);
    constexpr size_t CHUNK = 8u << 20;
    w.buf.reserve(CHUNK + (1u << 20));
    Stats stats;
    progress.begin("battles", o.count);
    // A failed battle is never handed on, so no partial record is written;
    // a stop signal ends the run after the record in hand.
    const bool ok = play_all(o, [&](uint64_t i, const std::vector<uint8_t> &record, const Stats &played) {
      w.buf.insert(w.buf.end(), record.begin(), record.end());
      w.end_record();
      stats.add(played);
      if (w.buf.size() >= CHUNK) w.flush();
      progress.show(i + 1, stats.bytes, i + 1 == o.count);
      return !w.failed && !stop_signal;
    });
    w.finish(!to_stdout);
    if (progress.on && !(ok && stats.battles == o.count)) std::fputc('\n', stderr);
    if (w.failed) {
      std::fprintf(stderr, "zodizadive-write-battles: %s: write failed: %s\n", o.output.c_str(),
                   std::strerror(w.error));
      report_kept(w, o.output, "battles");
      return 1;
    }
    if (stop_signal) {
      report_interrupt(o.output, w.records, "battles");
      return 128 + stop_signal;
    }
    if (!ok) {
      std::fprintf(stderr, "zodizadive-write-battles: %s holds %llu whole battles\n", o.output.c_str(),
                   static_cast<unsigned long long>(w.records));
      return 1;
    }
    if (!o.quiet)
      std::fprintf(
          stderr,
          "zodizadive-write-battles: %llu battles, %llu updates, %llu bytes, %llu "
          "unfinished\n",
          static_cast<unsigned long long>(stats.battles), static_cast<unsigned long long>(stats.updates),
          static_cast<unsigned long long>(stats.bytes), static_cast<unsigned long long>(stats.unfinished));
  }
  if (!o.trajectories.empty()) {
    if (!write_trajectories(o, progress)) return stop_signal ? 128 + stop_signal : 1;
    if (!o.quiet)
      std::fprintf(stderr, "zodizadive-write-battles: %llu trajectories, %llu bytes\n",
                   static_cast<unsigned long long>(o.teams), static_cast<unsigned long long>(o.teams * 128));
  }
  return 0;
}

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    // Outside the battles (which keep the whole records played): the buffers.
    out_of_memory("for the output's buffers");
    return 1;
  }
}
