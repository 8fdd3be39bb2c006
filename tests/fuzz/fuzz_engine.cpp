// The engine on arbitrary battle bytes, options and choices.
//
// Input: 384 battle bytes, 128 option bytes and the result byte in force
// (zero-padded when the input is shorter), then steps of four bytes:
//   control  bit 0: choose from the listed choices (else the raw bytes);
//            bit 1: clear the options first; bits 4-7: the length of an
//            extra listing's buffer (0-15)
//   probe    the extra listing's request kind (bits 0-6), bit 7: player
//            byte from the request too (any value, not just 0 or 1)
//   c1, c2   the choices, or indices into the lists
// Contract: every result is a valid result byte; the same inputs give the
// same outputs, and the unchecked update of pkmn_gen1_replay.h gives them
// for every choice the checked one accepts (and stays in bounds for every
// other), as does the traced update of pkmn_gen1_trace.h, which writes no
// event past its buffer and counts none for a refused update; a refused
// update leaves the battle as it was; a choice listed
// under the engine's own last result is accepted; an accepted update keeps
// a party member's HP within its maximum if it was, and never raises (or
// wraps) the PP of a move; a listing never writes past
// its buffer (each is an exactly-sized heap block), lists at least one choice
// when it may, and no more than PKMN_GEN1_MAX_CHOICES, in the same order
// whatever the buffer's length.
#include <algorithm>

#include "fuzz.h"
#include "pkmn.h"
#include "pkmn/battle_view.h"
#include "pkmn_gen1_replay.h"
#include "pkmn_gen1_trace.h"

namespace {

constexpr std::size_t prefix = PKMN_GEN1_BATTLE_SIZE + PKMN_GEN1_BATTLE_OPTIONS_SIZE + 1;
constexpr std::size_t max_steps = 64;

// HP and PP of every party member after an accepted update, against before:
// checked only where the bytes before were in range themselves.
void check_party(const std::uint8_t *before, const std::uint8_t *after) {
  for (std::size_t p = 0; p < 2; ++p) {
    const PKMN::Side was{before + PKMN::side_size * p}, is{after + PKMN::side_size * p};
    for (std::size_t i = 0; i < 6; ++i) {
      const PKMN::Pokemon a = was.pokemon(i), b = is.pokemon(i);
      if (a.hp() <= a.stat(0) && b.stat(0) == a.stat(0)) FUZZ_REQUIRE(b.hp() <= b.stat(0));
      for (std::size_t m = 0; m < 4; ++m) {
        if (b.move(m) == a.move(m) && a.pp(m) <= 64) FUZZ_REQUIRE(b.pp(m) <= a.pp(m));
      }
    }
  }
}

bool valid_result(pkmn_result r) {
  switch (r) {
    case 0x50:  // both move
    case 0x20:  // player 1 switches, player 2 passes
    case 0x80:  // the other way round
    case 0xA0:  // both switch
    case PKMN_RESULT_WIN:
    case PKMN_RESULT_LOSE:
    case PKMN_RESULT_TIE:
    case PKMN_RESULT_ERROR:
      return true;
    default:
      return false;
  }
}

struct Heap {
  std::unique_ptr<std::uint8_t[]> battle = Fuzz::block<std::uint8_t>(PKMN_GEN1_BATTLE_SIZE, 0);
  std::unique_ptr<std::uint8_t[]> options = Fuzz::block<std::uint8_t>(PKMN_GEN1_BATTLE_OPTIONS_SIZE, 0);
  pkmn_gen1_battle *b() { return reinterpret_cast<pkmn_gen1_battle *>(battle.get()); }
  pkmn_gen1_battle_options *o() { return reinterpret_cast<pkmn_gen1_battle_options *>(options.get()); }
  void copy_from(const Heap &h) {
    std::memcpy(battle.get(), h.battle.get(), PKMN_GEN1_BATTLE_SIZE);
    std::memcpy(options.get(), h.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE);
  }
};

// The full list, in a buffer of exactly the most choices there can be.
std::uint8_t list(const pkmn_gen1_battle *b, pkmn_player player, pkmn_choice_kind request,
                  std::uint8_t out[PKMN_GEN1_MAX_CHOICES]) {
  auto buffer = Fuzz::block<pkmn_choice>(PKMN_GEN1_MAX_CHOICES, 0xEE);
  const std::uint8_t k = pkmn_gen1_battle_choices(b, player, request, buffer.get(), PKMN_GEN1_MAX_CHOICES);
  FUZZ_REQUIRE(k >= 1 && k <= PKMN_GEN1_MAX_CHOICES);
  std::memcpy(out, buffer.get(), PKMN_GEN1_MAX_CHOICES);
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  FUZZ_REQUIRE(PKMN_GEN1_MAX_CHOICES == 9);
  std::uint8_t head[prefix] = {};
  std::memcpy(head, data, std::min(length, prefix));
  Heap h, twin, traced;
  std::memcpy(h.battle.get(), head, PKMN_GEN1_BATTLE_SIZE);
  std::memcpy(h.options.get(), head + PKMN_GEN1_BATTLE_SIZE, PKMN_GEN1_BATTLE_OPTIONS_SIZE);
  pkmn_result result = head[prefix - 1];
  bool engine_result = false;  // result came from the engine for this battle

  const std::uint8_t *steps = length > prefix ? data + prefix : nullptr;
  const std::size_t n_steps = std::min((length > prefix ? length - prefix : 0) / 4, max_steps);
  std::uint8_t before[PKMN_GEN1_BATTLE_SIZE];
  for (std::size_t s = 0; s < n_steps; ++s) {
    const std::uint8_t control = steps[4 * s], probe = steps[4 * s + 1];
    std::uint8_t c1 = steps[4 * s + 2], c2 = steps[4 * s + 3];

    // A listing into a short buffer agrees with the full one.
    {
      const std::size_t len = control >> 4;
      const auto kind = static_cast<pkmn_choice_kind>(probe & 0x7F);
      const auto player = static_cast<pkmn_player>(probe & 0x80 ? probe : probe & 1);
      auto out = Fuzz::block<pkmn_choice>(len, 0xEE);
      const std::uint8_t k = pkmn_gen1_battle_choices(h.b(), player, kind, out.get(), len);
      FUZZ_REQUIRE(k <= PKMN_GEN1_MAX_CHOICES);
      if (len > 0 && (player == 0 || player == 1)) {
        FUZZ_REQUIRE(k >= 1);
        std::uint8_t full[PKMN_GEN1_MAX_CHOICES];
        const std::uint8_t k_full = list(h.b(), player, kind, full);
        const std::size_t shown = std::min<std::size_t>({k, k_full, len});
        FUZZ_REQUIRE(std::memcmp(out.get(), full, shown) == 0);
      }
    }

    const bool listed = control & 1;
    if (listed) {
      std::uint8_t l1[PKMN_GEN1_MAX_CHOICES], l2[PKMN_GEN1_MAX_CHOICES];
      const std::uint8_t k1 = list(h.b(), 0, pkmn_result_p1(result), l1);
      const std::uint8_t k2 = list(h.b(), 1, pkmn_result_p2(result), l2);
      c1 = l1[c1 % k1];
      c2 = l2[c2 % k2];
    }
    if (control & 2) pkmn_gen1_battle_options_set(h.o(), nullptr, nullptr, nullptr);

    twin.copy_from(h);
    traced.copy_from(h);
    std::memcpy(before, h.battle.get(), sizeof before);
    const pkmn_result r = pkmn_gen1_battle_update(h.b(), c1, c2, h.o());
    const pkmn_result r2 = pkmn_gen1_battle_update_unchecked(twin.b(), c1, c2, twin.o());
    // The event buffer's length from the probe byte: 0 up to a little more than the most.
    const std::size_t capacity = probe % (PKMN_GEN1_TRACE_MAX_EVENTS + 2);
    auto events = Fuzz::block<pkmn_gen1_event>(capacity, 0xEE);
    std::size_t count = 99;
    const pkmn_result r3 =
        pkmn_gen1_battle_update_traced(traced.b(), c1, c2, traced.o(), events.get(), capacity, &count);
    FUZZ_REQUIRE(r3 == r);
    FUZZ_REQUIRE(std::memcmp(h.battle.get(), traced.battle.get(), PKMN_GEN1_BATTLE_SIZE) == 0);
    FUZZ_REQUIRE(std::memcmp(h.options.get(), traced.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE) == 0);
    FUZZ_REQUIRE(r != PKMN_RESULT_ERROR || count == 0);
    FUZZ_REQUIRE(valid_result(r));
    FUZZ_REQUIRE(valid_result(r2));
    if (r != PKMN_RESULT_ERROR) {
      FUZZ_REQUIRE(r == r2);
      FUZZ_REQUIRE(std::memcmp(h.battle.get(), twin.battle.get(), PKMN_GEN1_BATTLE_SIZE) == 0);
      FUZZ_REQUIRE(std::memcmp(h.options.get(), twin.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE) == 0);
    }
    if (r == PKMN_RESULT_ERROR) {
      FUZZ_REQUIRE(std::memcmp(before, h.battle.get(), sizeof before) == 0);
      FUZZ_REQUIRE(!(listed && engine_result && pkmn_result_type(result) == PKMN_RESULT_NONE));
      continue;  // the result in force stays
    }
    check_party(before, h.battle.get());
    result = r;
    engine_result = true;
  }
  return 0;
}
