// Record parsing on arbitrary bytes. The parser either rejects the bytes or
// yields a record that accounts for every byte of its size exactly (the
// writer gives those bytes back); in
// neither case does it read past the size its header claims (the bytes after
// it are poisoned) or past the bytes given.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "fuzz.h"
#include "pkmn/bytes.h"
#include "records/battle_record.h"

using CompressedFrames = records::battle::Record;

namespace {

// The record written back by the format's writer.
std::vector<std::uint8_t> encode(const CompressedFrames &r) {
  std::vector<std::uint8_t> out;
  records::battle::begin(out, r.battle.data());
  for (const auto &u : r.updates) records::battle::append_update(out, u);
  if (!records::battle::finish(out.data(), out.size(), r.updates.size(), r.result)) out.clear();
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
  FUZZ_REQUIRE(size >= records::battle::updates_offset && size <= length);
  for (const auto &u : record.updates) {
    FUZZ_REQUIRE(u.players[0].k >= 1 && u.players[0].k <= records::battle::max_choices);
    FUZZ_REQUIRE(u.players[1].k >= 1 && u.players[1].k <= records::battle::max_choices);
  }
  const auto again = encode(record);
  FUZZ_REQUIRE(again.size() == size && std::memcmp(again.data(), data, size) == 0);

  // Parsing appends: a second read of the same bytes doubles the updates.
  const std::size_t n = record.updates.size();
  record.read(bytes.get(), length);
  FUZZ_REQUIRE(record.updates.size() == 2 * n);
  return 0;
}
