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
#include "py/encoded_frames.h"
#include "random_record.h"
#include "train/battle_record.h"

namespace py = pybind11;
using Py::Battle::EncodedFrames;
namespace Columns = Encode::Battle::Columns;
using Test::play;
using Test::State;
using Test::states;

namespace {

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
