// EncodedFrames::write as the sampler's workers use it: rows written from
// several threads without the interpreter lock give exactly the rows that
// from_bytes makes of the same record, and a read-only array is reported as
// std::domain_error inside the thread.
#include <pybind11/embed.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "embedded_python.h"
#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "py/encoded_frames.h"
#include "train/battle_record.h"

namespace py = pybind11;
using Py::Battle::EncodedFrames;
namespace Columns = Encode::Battle::Columns;

namespace {

struct Rng {
  std::uint64_t s;
  std::uint32_t below(std::uint32_t n) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<std::uint32_t>(((s >> 32) * n) >> 32);
  }
};

void put(std::vector<std::uint8_t> &b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record of one battle between random OU teams with random legal choices.
std::vector<std::uint8_t> play(std::uint64_t seed) {
  pkmn_gen1_team teams[2];
  pkmn_gen1_team_random_ou(&seed, &teams[0]);
  pkmn_gen1_team_random_ou(&seed, &teams[1]);
  pkmn_gen1_battle battle;
  pkmn_gen1_battle_build(&battle, &teams[0], &teams[1], seed);
  pkmn_gen1_battle_options options{};
  pkmn_result result = pkmn_gen1_battle_update(&battle, 0, 0, &options);

  std::vector<std::uint8_t> out(391, 0);
  std::memcpy(out.data() + 6, battle.bytes, 384);
  Rng rng{seed | 1};
  unsigned turns = 0;
  for (; turns < 300 && pkmn_result_type(result) == 0; ++turns) {
    std::uint8_t lists[2][9];
    const std::uint8_t m = pkmn_gen1_battle_choices(&battle, 0, pkmn_result_p1(result), lists[0], 9);
    const std::uint8_t n = pkmn_gen1_battle_choices(&battle, 1, pkmn_result_p2(result), lists[1], 9);
    const std::uint8_t c1 = lists[0][rng.below(m)], c2 = lists[1][rng.below(n)];
    out.push_back(static_cast<std::uint8_t>((m - 1) | ((n - 1) << 4)));
    out.push_back(c1);
    out.push_back(c2);
    put(out, rng.below(1 << 20), 4);
    put(out, rng.below(65536), 2);
    put(out, rng.below(65536), 2);
    for (int block = 0; block < 4; ++block) {
      for (int j = 0; j < (block < 2 ? m : n); ++j) put(out, rng.below(65536), 2);
    }
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&battle, c1, c2, &options);
  }
  out[390] = result;
  const std::uint32_t size = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (8 * i));
  out[4] = static_cast<std::uint8_t>(turns), out[5] = static_cast<std::uint8_t>(turns >> 8);
  return out;
}

struct State {
  pkmn_gen1_battle battle;
  pkmn_gen1_chance_durations durations;
  pkmn_result result;
};

// The state before every update, replayed as the sampler does.
std::vector<State> states(const Train::Battle::CompressedFrames &record) {
  std::vector<State> out;
  pkmn_gen1_battle battle;
  std::memcpy(battle.bytes, record.battle.data(), 384);
  pkmn_gen1_battle_options options{};
  pkmn_result result = 0x50;
  for (const auto &u : record.updates) {
    State s;
    s.battle = battle;
    std::memcpy(s.durations.bytes, pkmn_gen1_battle_options_chance_durations(&options), 8);
    s.result = result;
    out.push_back(s);
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&battle, u.players[0].choice, u.players[1].choice, &options);
  }
  return out;
}

bool same(const py::array &a, const py::array &b) {
  return a.nbytes() == b.nbytes() &&
         std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.nbytes())) == 0;
}

// The first array of the two lists' whose bytes differ, or "" when none does.
template <typename Columns>
std::string differing(const Columns &a, const Columns &b, const auto &list) {
  for (std::size_t c = 0; c < a.arrays.size(); ++c) {
    if (!same(a.arrays[c], b.arrays[c])) return std::string(list[c].name);
  }
  return "";
}

}  // namespace

int main() {
  const auto python = Test::embedded_python();

  for (std::uint64_t seed : {3u, 11u, 29u}) {
    const auto bytes = play(seed);
    Train::Battle::CompressedFrames record;
    record.read(bytes.data(), bytes.size());
    const std::size_t n = record.updates.size();
    const auto all = states(record);
    const float score = Py::Battle::score(record.result);

    EncodedFrames replayed = EncodedFrames::from_bytes(
        py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size()), n + 1);
    EncodedFrames sampled(n + 1);
    {
      py::gil_scoped_release release;
      std::vector<std::thread> workers;
      for (std::size_t t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
          for (std::size_t i = t; i < n; i += 3) {
            const State &s = all[i];
            sampled.write(std::uint64_t{i}, s.battle, s.durations, s.result, record.updates[i], score);
          }
        });
      }
      for (auto &w : workers) w.join();
    }
    const std::string tag = "seed " + std::to_string(seed) + ": ";
    check::that(n > 5, tag + "the battle has turns");
    const std::string target = differing(replayed.target, sampled.target, Columns::targets);
    const std::string frame = differing(replayed.frame, sampled.frame, Columns::frame);
    check::that(target.empty(), tag + target);
    check::that(frame.empty(), tag + frame);
  }

  // A read-only array surfaces as std::domain_error in the writing thread,
  // and nothing of the row is written.
  const auto bytes = play(5);
  Train::Battle::CompressedFrames record;
  record.read(bytes.data(), bytes.size());
  const auto all = states(record);
  EncodedFrames frames(1);
  py::object(frames.target.get<Columns::Target::score>()).attr("flags").attr("writeable") = false;
  std::string error;
  {
    py::gil_scoped_release release;
    std::thread([&] {
      try {
        frames.write(std::uint64_t{0}, all[0].battle, all[0].durations, all[0].result, record.updates[0],
                     1.0f);
      } catch (const std::domain_error &e) {
        error = e.what();
      }
    }).join();
  }
  check::that(error == "array is not writeable", "read-only score: " + error);
  check::that(frames.target.get<Columns::Target::k>().data()[0] == 0 &&
                  frames.frame.get<Columns::Frame::hp>().data()[0] == 0.0f,
              "a row with a read-only array is not written");

  // A row past the capacity writes nothing and says so.
  EncodedFrames two(2);
  bool refused = false;
  try {
    two.write(std::uint64_t{2}, all[0].battle, all[0].durations, all[0].result, record.updates[0], 1.0f);
  } catch (const std::out_of_range &) {
    refused = true;
  }
  check::that(refused, "row past the capacity is refused");
  return check::finish("test_encoded_frames_write");
}
