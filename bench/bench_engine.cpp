// Engine updates per second on random OU battles, per core, against the cost
// of copying the 384-byte battle measured in the same run.
//
// Battles between random OU teams are played once with random legal choices
// and their choices recorded; the timed parts replay them (options reset and
// one update per turn, as the module's replays do):
//   checked    pkmn_gen1_battle_update, which re-lists both players' choices
//   unchecked  pkmn_gen1_battle_update_unchecked, the trusted replay path
//   frame      both choice lists, then the checked update (a replay frame)
//   traced     pkmn_gen1_battle_update_traced with a full event buffer
//   copy       a battle copy per turn only (the baseline)
// Single thread, so the figures are per core. Each is the median of the
// runs; the machine's load average is printed before and after, since the
// machine may be shared.
//
// usage: bench_engine [updates (default 2000000)] [runs (default 7)]
#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_gen1_replay.h"
#include "pkmn_gen1_trace.h"
#include "pkmn_splitmix.h"

namespace {

struct Trace {
  pkmn_gen1_battle start;  // after the first update
  std::vector<uint8_t> choices;
};

std::vector<Trace> play(uint64_t want, uint64_t &total) {
  std::vector<Trace> traces;
  pkmn::SplitMix rng{1};
  total = 0;
  while (total < want) {
    pkmn_gen1_team t1, t2;
    uint64_t seed = rng.next();
    pkmn_gen1_team_random_ou(&seed, &t1);
    pkmn_gen1_team_random_ou(&seed, &t2);
    Trace t;
    pkmn_gen1_battle_build(&t.start, &t1, &t2, rng.next());
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    pkmn_result r = pkmn_gen1_battle_update(&t.start, 0, 0, &o);
    pkmn_gen1_battle b = t.start;
    for (int turn = 0; turn < 5000 && r != PKMN_RESULT_ERROR && pkmn_result_type(r) == 0; ++turn) {
      pkmn_choice c[2][9];
      const uint8_t k1 = pkmn_gen1_battle_choices(&b, 0, pkmn_result_p1(r), c[0], 9);
      const uint8_t k2 = pkmn_gen1_battle_choices(&b, 1, pkmn_result_p2(r), c[1], 9);
      const uint8_t c1 = c[0][rng.below(k1)];
      const uint8_t c2 = c[1][rng.below(k2)];
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      r = pkmn_gen1_battle_update(&b, c1, c2, &o);
      t.choices.push_back(c1);
      t.choices.push_back(c2);
    }
    total += t.choices.size() / 2;
    traces.push_back(std::move(t));
  }
  return traces;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class Update>
double replay(const std::vector<Trace> &traces, Update update, uint64_t &sink) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto &t : traces) {
    pkmn_gen1_battle b = t.start;
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    for (size_t i = 0; i < t.choices.size(); i += 2) {
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      sink += update(&b, t.choices[i], t.choices[i + 1], &o);
    }
  }
  return seconds_since(t0);
}

double frames(const std::vector<Trace> &traces, uint64_t &sink) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto &t : traces) {
    pkmn_gen1_battle b = t.start;
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    pkmn_result r = 0x50;
    for (size_t i = 0; i < t.choices.size(); i += 2) {
      pkmn_choice c[9];
      sink += pkmn_gen1_battle_choices(&b, 0, pkmn_result_p1(r), c, 9);
      sink += pkmn_gen1_battle_choices(&b, 1, pkmn_result_p2(r), c, 9);
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      r = pkmn_gen1_battle_update(&b, t.choices[i], t.choices[i + 1], &o);
    }
  }
  return seconds_since(t0);
}

double copies(const std::vector<Trace> &traces, uint64_t &sink) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto &t : traces) {
    pkmn_gen1_battle b;
    for (size_t i = 0; i < t.choices.size(); i += 2) {
      std::memcpy(&b, &t.start, sizeof b);
      asm volatile("" : : "r"(&b) : "memory");  // keep every copy
      sink += b.bytes[i % PKMN_GEN1_BATTLE_SIZE];
    }
  }
  return seconds_since(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string cpu_model() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown cpu";
}

std::string load() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) != 3) return "unknown";
  char s[64];
  std::snprintf(s, sizeof s, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const uint64_t want = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  cpu_set_t set;
  const int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  utsname u;
  uname(&u);
  std::printf("machine: %s, %s, %d cores usable (one used), load %s\n", u.nodename, cpu_model().c_str(),
              usable, load().c_str());
  if (!pkmn_gen1_battle_update_unchecked) std::printf("engine has no unchecked update\n");

  uint64_t total = 0;
  const auto traces = play(want, total);
  std::vector<double> checked, unchecked, frame, copy, traced;
  uint64_t sink = 0, traced_sink = 0;  // apart, so the checksum stays comparable
  auto update_traced = [](pkmn_gen1_battle *b, pkmn_choice c1, pkmn_choice c2, pkmn_gen1_battle_options *o) {
    pkmn_gen1_event events[PKMN_GEN1_TRACE_MAX_EVENTS];
    size_t n = 0;
    pkmn_gen1_battle_update_traced(b, c1, c2, o, events, PKMN_GEN1_TRACE_MAX_EVENTS, &n);
    return n;
  };
  for (int run = 0; run < runs; ++run) {
    checked.push_back(replay(traces, pkmn_gen1_battle_update, sink));
    unchecked.push_back(replay(traces, pkmn_gen1_battle_update_trusted, sink));
    frame.push_back(frames(traces, sink));
    copy.push_back(copies(traces, sink));
    if (pkmn_gen1_battle_update_traced) traced.push_back(replay(traces, update_traced, traced_sink));
  }

  const double ups = total / median(checked), uups = total / median(unchecked), fps = total / median(frame),
               cps = total / median(copy);
  std::printf("battles: %zu, updates: %llu, median of %d runs (checksum %llu), load after %s\n",
              traces.size(), static_cast<unsigned long long>(total), runs,
              static_cast<unsigned long long>(sink & 0xFFFF), load().c_str());
  std::printf("checked updates:        %8.2f M/s per core (goal >= 8)\n", ups / 1e6);
  std::printf("unchecked updates:      %8.2f M/s per core (goal >= 8)\n", uups / 1e6);
  std::printf("choices + update:       %8.2f M/s per core\n", fps / 1e6);
  if (!traced.empty())
    std::printf("traced updates:         %8.2f M/s per core (%.1f events an update)\n",
                total / median(traced) / 1e6, double(traced_sink) / runs / total);
  std::printf("384-byte battle copy:   %8.2f M/s per core (baseline)\n", cps / 1e6);
  std::printf("update cost / copy cost: checked %.1f, unchecked %.1f\n", cps / ups, cps / uups);
  std::printf("the legality check's share of a checked update: %.0f%%\n", 100.0 * (1.0 - ups / uups));
  return 0;
}
