// Record parsing on arbitrary bytes. The parser either rejects the bytes or
// yields a record that accounts for every byte of its size exactly; in
// neither case does it read past the size its header claims (the bytes after
// it are poisoned) or past the bytes given.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "fuzz.h"
#include "pkmn/bytes.h"
#include "train/battle_record.h"

using Train::Battle::CompressedFrames;

namespace {

void put16(std::vector<std::uint8_t> &out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The record written back in the stored form, the frame count taken as given.
std::vector<std::uint8_t> encode(const CompressedFrames &r, std::uint16_t frames, std::size_t size) {
  std::vector<std::uint8_t> out;
  put16(out, static_cast<std::uint16_t>(size));
  put16(out, static_cast<std::uint16_t>(size >> 16));
  put16(out, frames);
  out.insert(out.end(), r.battle.begin(), r.battle.end());
  out.push_back(r.result);
  for (const auto &u : r.updates) {
    const std::size_t m = u.players[0].k, n = u.players[1].k;
    out.push_back(static_cast<std::uint8_t>((m - 1) | ((n - 1) << 4)));
    out.push_back(u.players[0].choice);
    out.push_back(u.players[1].choice);
    put16(out, static_cast<std::uint16_t>(u.iterations));
    put16(out, static_cast<std::uint16_t>(u.iterations >> 16));
    put16(out, u.empirical_value);
    put16(out, u.nash_value);
    for (std::size_t j = 0; j < m; ++j) put16(out, u.players[0].empirical_policy[j]);
    for (std::size_t j = 0; j < m; ++j) put16(out, u.players[0].nash_policy[j]);
    for (std::size_t j = 0; j < n; ++j) put16(out, u.players[1].empirical_policy[j]);
    for (std::size_t j = 0; j < n; ++j) put16(out, u.players[1].nash_policy[j]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  auto bytes = Fuzz::copy(data, length);
  // Bytes past the claimed size belong to whatever follows the record.
  std::size_t claimed = length;
  if (length >= 4) claimed = std::min<std::size_t>(PKMN::Bytes::u32(data), length);
  if (claimed < 4) claimed = std::min<std::size_t>(length, 4);
  ASAN_POISON_MEMORY_REGION(bytes.get() + claimed, length - claimed);

  CompressedFrames record;
  bool parsed = true;
  try {
    record.read(bytes.get(), length);
  } catch (const std::runtime_error &) {
    parsed = false;
  }
  ASAN_UNPOISON_MEMORY_REGION(bytes.get() + claimed, length - claimed);
  if (!parsed) return 0;

  const std::size_t size = PKMN::Bytes::u32(data);
  FUZZ_REQUIRE(size >= Train::Battle::updates_offset && size <= length);
  for (const auto &u : record.updates) {
    FUZZ_REQUIRE(u.players[0].k >= 1 && u.players[0].k <= Train::Battle::max_choices);
    FUZZ_REQUIRE(u.players[1].k >= 1 && u.players[1].k <= Train::Battle::max_choices);
  }
  const auto again = encode(record, PKMN::Bytes::u16(data + 4), size);
  FUZZ_REQUIRE(again.size() == size && std::memcmp(again.data(), data, size) == 0);

  // Parsing appends: a second read of the same bytes doubles the updates.
  const std::size_t n = record.updates.size();
  record.read(bytes.get(), length);
  FUZZ_REQUIRE(record.updates.size() == 2 * n);
  return 0;
}
