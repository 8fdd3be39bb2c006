#pragma once

// Battle record format: one battle as its starting state, final result and
// one update per turn with both choices and the search statistics.
//
//   0    u32  size (whole record, these bytes included)
//   4    u16  frame count
//   6    384  battle bytes at the start of the first recorded turn
//   390  u8   final result byte
//   391  updates, back to back, up to size:
//        u8 counts (low nibble m-1, high nibble n-1), u8 c1, u8 c2,
//        u32 iterations, u16 empirical value, u16 nash value,
//        m x u16 p1 empirical, m x u16 p1 nash, n x u16 p2 empirical, n x u16 p2 nash
//
// All little-endian, unaligned. Fractions are q / 65535.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pkmn.h"
#include "pkmn_bytes.h"
#include "records/errors.h"

namespace records::battle {

constexpr std::size_t battle_size = PKMN_GEN1_BATTLE_SIZE;
// The result in force before a record's first update: no result yet, and a
// move request for both players (pkmn_result's bits 4-5 and 6-7).
constexpr pkmn_result first_result = 0x50;
constexpr std::size_t header_size = 6;
constexpr std::size_t result_offset = header_size + battle_size;
constexpr std::size_t updates_offset = result_offset + 1;  // 391: the smallest record
constexpr std::size_t max_choices = 9;
constexpr std::size_t update_size(std::size_t m, std::size_t n) { return 11 + 4 * (m + n); }

// The largest record any reader takes: as many updates as the 16-bit frame
// count can number, each of the largest size (nine choices for both
// players). No record whose header counts its updates is larger.
constexpr std::size_t max_record_size = updates_offset + 65535 * update_size(max_choices, max_choices);
static_assert(max_record_size == 5439796);

// Refuses a record size above max_record_size, naming the limit.
inline void check_size_limit(std::size_t size) {
  if (size > max_record_size) {
    throw Failure(Error::record_size_above_limit, "record size " + std::to_string(size) +
                                                      " is above the limit of " +
                                                      std::to_string(max_record_size) + " bytes");
  }
}

// The size's lower bound: anything shorter cannot hold a battle, and a size
// below 6 would make the next header overlap this one.
inline std::string size_below_smallest(std::size_t size) {
  return "record size " + std::to_string(size) + " is below " + std::to_string(updates_offset);
}

// A record's header, the one reader of it.
struct Header {
  std::uint32_t size;    // of the whole record, these bytes included
  std::uint16_t frames;  // updates, one per recorded turn

  // From the header's bytes; with fewer than 4 there is no size, with fewer
  // than 6 no frame count.
  static Header at(const std::uint8_t *p) { return {pkmn_load32(p), pkmn_load16(p + 4)}; }
  static constexpr std::size_t size_bytes = 4;
};

// A whole record, parsed. The format stores 16-bit fractions (q / 65535)
// and 32-bit iteration counts.
struct Record {
  struct Update {
    std::uint32_t iterations;
    std::uint16_t empirical_value;
    std::uint16_t nash_value;
    struct Player {
      std::uint8_t k;
      std::uint8_t choice;
      std::array<std::uint16_t, max_choices> empirical_policy;
      std::array<std::uint16_t, max_choices> nash_policy;
    };
    // Indexed by player: 0 is player 1, 1 is player 2.
    std::array<Player, 2> players;
  };

  std::array<std::uint8_t, battle_size> battle;
  std::uint8_t result;
  std::vector<Update> updates;

  // Parses the record at data, of which length bytes are readable, appending
  // its updates. A record that breaks the format (its frame count included)
  // is rejected with Failure before anything outside [data, data +
  // min(size, length)) is read; callers prefix the message with their own
  // name.
  void read(const std::uint8_t *data, std::size_t length);

  // Decodes the update whose count byte is at p (m and n choices).
  static void decode(const std::uint8_t *p, std::size_t m, std::size_t n, Update &u);
};

// Checks the record's size against the bytes given and walks its updates,
// calling visit(i, offset, m, n) for update i at offset with m and n
// choices, each checked to fit the record; the record's size is returned.
// The one place the framing is checked, so every reader refuses the same
// records with the same messages.
template <typename Visit>
std::size_t walk_updates(const std::uint8_t *data, std::size_t length, Visit &&visit) {
  if (length < header_size) {
    throw Failure(Error::record_shorter_than_header,
                  "record of " + std::to_string(length) + " bytes is shorter than its header");
  }
  // The size first: a record claiming fewer than 6 bytes has no frame count
  // of its own, and the bytes after its claim are not its to read.
  const std::size_t size = pkmn_load32(data);
  if (size < updates_offset) throw Failure(Error::record_size_below_smallest, size_below_smallest(size));
  if (size > length) {
    throw Failure(
        Error::record_size_beyond_bytes_given,
        "record size " + std::to_string(size) + " exceeds the " + std::to_string(length) + " bytes given");
  }
  check_size_limit(size);
  std::size_t o = updates_offset, i = 0;
  for (; o < size; ++i) {
    const std::size_t m = (data[o] & 15) + 1;
    const std::size_t n = (data[o] >> 4) + 1;
    if (m > max_choices || n > max_choices) {
      throw Failure(Error::update_with_too_many_choices,
                    "update " + std::to_string(i) + " has " + std::to_string(m > max_choices ? m : n) +
                        " choices for a player, more than " + std::to_string(max_choices));
    }
    if (update_size(m, n) > size - o) {
      throw Failure(
          Error::update_overruns_record,
          "update " + std::to_string(i) + " overruns the record of " + std::to_string(size) + " bytes");
    }
    visit(i, o, m, n);
    o += update_size(m, n);
  }
  // Readers filter and size buffers by the header's count, so a record whose
  // count disagrees with its updates is refused rather than trusted.
  const std::size_t frames = Header::at(data).frames;
  if (frames != i) {
    throw Failure(Error::frame_count_disagrees, "header frame count " + std::to_string(frames) +
                                                    " disagrees with the record's " + std::to_string(i) +
                                                    " updates");
  }
  return size;
}

// An update's fields at its count byte p.
inline std::uint8_t update_choice(const std::uint8_t *p, std::size_t player) { return p[1 + player]; }
inline std::uint32_t update_iterations(const std::uint8_t *p) { return pkmn_load32(p + 3); }

inline void Record::decode(const std::uint8_t *p, std::size_t m, std::size_t n, Update &u) {
  u = Update{};
  u.players[0].k = static_cast<std::uint8_t>(m);
  u.players[1].k = static_cast<std::uint8_t>(n);
  u.players[0].choice = update_choice(p, 0);
  u.players[1].choice = update_choice(p, 1);
  u.iterations = update_iterations(p);
  u.empirical_value = pkmn_load16(p + 7);
  u.nash_value = pkmn_load16(p + 9);
  const std::uint8_t *q = p + 11;
  for (std::size_t j = 0; j < m; ++j) u.players[0].empirical_policy[j] = pkmn_load16(q + 2 * j);
  q += 2 * m;
  for (std::size_t j = 0; j < m; ++j) u.players[0].nash_policy[j] = pkmn_load16(q + 2 * j);
  q += 2 * m;
  for (std::size_t j = 0; j < n; ++j) u.players[1].empirical_policy[j] = pkmn_load16(q + 2 * j);
  q += 2 * n;
  for (std::size_t j = 0; j < n; ++j) u.players[1].nash_policy[j] = pkmn_load16(q + 2 * j);
}

inline void Record::read(const std::uint8_t *data, std::size_t length) {
  // The size is checked before anything past the header is copied.
  walk_updates(data, length, [&](std::size_t, std::size_t o, std::size_t m, std::size_t n) {
    decode(data + o, m, n, updates.emplace_back());
  });
  std::memcpy(battle.data(), data + header_size, battle_size);
  result = data[result_offset];
}

// The writer: a record begun at the end of a byte vector, its updates
// appended one per turn, then finished in place. Readers and writer share the
// layout above, so what is written here is what Record::read takes.

// Appends the header (left for finish) and the battle bytes at the start of
// the first recorded turn; returns the record's offset in out.
inline std::size_t begin(std::vector<std::uint8_t> &out, const std::uint8_t *battle) {
  const std::size_t start = out.size();
  out.resize(start + header_size);
  out.insert(out.end(), battle, battle + battle_size);
  out.push_back(0);  // the final result, set by finish
  return start;
}

// Appends one update: players[p].k choices each, of which the first k
// entries of both policies are written.
inline void append_update(std::vector<std::uint8_t> &out, const Record::Update &u) {
  const std::size_t m = u.players[0].k, n = u.players[1].k;
  const std::size_t at = out.size();
  out.resize(at + update_size(m, n));
  std::uint8_t *p = out.data() + at;
  p[0] = static_cast<std::uint8_t>((m - 1) | (n - 1) << 4);
  p[1] = u.players[0].choice;
  p[2] = u.players[1].choice;
  pkmn_store32(p + 3, u.iterations);
  pkmn_store16(p + 7, u.empirical_value);
  pkmn_store16(p + 9, u.nash_value);
  p += 11;
  for (const auto &player : u.players) {
    for (std::size_t j = 0; j < player.k; ++j, p += 2) pkmn_store16(p, player.empirical_policy[j]);
    for (std::size_t j = 0; j < player.k; ++j, p += 2) pkmn_store16(p, player.nash_policy[j]);
  }
}

// Sets the size, frame count and final result of the record of size bytes
// at record, holding frames updates. False, with nothing set, for a record
// no reader would take (more updates than the count can number).
inline bool finish(std::uint8_t *record, std::size_t size, std::size_t frames, pkmn_result result) {
  if (frames > 0xFFFF || size > max_record_size || size < updates_offset) return false;
  pkmn_store32(record, static_cast<std::uint32_t>(size));
  pkmn_store16(record + 4, static_cast<std::uint16_t>(frames));
  record[result_offset] = result;
  return true;
}

}  // namespace records::battle
