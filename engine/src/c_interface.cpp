// The C entry points of pkmn.h, pkmn_gen1_replay.h and pkmn_gen1_trace.h,
// and the update they share.
#include "battle.h"

namespace gen1::engine {
namespace {

// What the unchecked update still refuses: a choice of the wrong kind for
// the request, or one naming a slot or position outside the battle's
// records. Whatever passes keeps every access inside the battle bytes.
bool in_range(pkmn_choice_kind req, pkmn_choice c) {
  const int kind = c & 3, data = c >> 2;
  const bool pass = c == 0, move = kind == PKMN_CHOICE_MOVE && data <= 4,
             swap = kind == PKMN_CHOICE_SWITCH && data >= 2 && data <= 6;
  if (req == PKMN_CHOICE_MOVE) return move || swap;
  if (req == PKMN_CHOICE_SWITCH) return swap || pass;
  return pass;
}

// The turn's mechanics are inlined into the update (they live in files of
// their own, compiled as one unit); use() stays a call. checked: refuse any
// choice the legal lists would not hold (for outside callers); else only
// what in_range refuses (replays of trusted records). trace: the caller's
// event buffer, or null.
[[gnu::flatten]] pkmn_result update(uint8_t *battle, pkmn_choice c1, pkmn_choice c2, uint8_t *durations,
                                    bool checked, Trace *trace = nullptr) {
  uint8_t scratch[8] = {0};
  Battle bt{};
  bt.b = battle;
  bt.dur = durations ? durations : scratch;
  bt.trace = trace;
  pkmn_choice_kind req[2];
  requests(bt, req);
  if (checked ? !legal(bt.b, 0, req[0], c1) || !legal(bt.b, 1, req[1], c2)
              : !in_range(req[0], c1) || !in_range(req[1], c2))
    return PKMN_RESULT_ERROR;
  bt.rng.seed = ld64(bt.b + RNG);
  if (ld16(bt.b + TURN) == 0) {
    bt.start();
  } else if (ld16(bt.b + TURN) >= MAX_TURN) {
    return PKMN_RESULT_TIE;
  } else if (!bt.alive(0) || !bt.alive(1) || ld16(bt.b + TURN) >= MAX_TURN) {
    // Over: passing again changes nothing.
  } else if (req[0] == PKMN_CHOICE_MOVE) {
    bt.turn(c1, c2);
  } else {
    bt.forced_switches(c1, c2);
  }
  st64(bt.b + RNG, bt.rng.seed);
  return bt.result();
}

}  // namespace
}  // namespace gen1::engine

extern "C" {

const size_t PKMN_GEN1_MAX_CHOICES = 9;

PKMN_API pkmn_result_kind pkmn_result_type(pkmn_result result) { return result & 0x0F; }
PKMN_API pkmn_choice_kind pkmn_result_p1(pkmn_result result) { return (result >> 4) & 3; }
PKMN_API pkmn_choice_kind pkmn_result_p2(pkmn_result result) { return (result >> 6) & 3; }

PKMN_API void pkmn_gen1_battle_options_set(pkmn_gen1_battle_options *options, const pkmn_gen1_log_options *,
                                           const pkmn_gen1_chance_options *, const pkmn_gen1_calc_options *) {
  if (!options) return;
  // Everything but the chance durations is reset.
  std::memset(options->bytes + 8, 0, PKMN_GEN1_BATTLE_OPTIONS_SIZE - 8);
}

PKMN_API pkmn_gen1_chance_durations *pkmn_gen1_battle_options_chance_durations(
    pkmn_gen1_battle_options *options) {
  return options ? reinterpret_cast<pkmn_gen1_chance_durations *>(options->bytes) : nullptr;
}

PKMN_API pkmn_result pkmn_gen1_battle_update(pkmn_gen1_battle *battle, pkmn_choice c1, pkmn_choice c2,
                                             pkmn_gen1_battle_options *options) {
  if (!battle) return PKMN_RESULT_ERROR;
  return gen1::engine::update(battle->bytes, c1, c2, options ? options->bytes : nullptr, true);
}

// Declared (weak, with its fallback) in pkmn_gen1_replay.h. It lives in this
// file so that whatever pulls in the update pulls it in too.
PKMN_API pkmn_result pkmn_gen1_battle_update_unchecked(pkmn_gen1_battle *battle, pkmn_choice c1,
                                                       pkmn_choice c2, pkmn_gen1_battle_options *options) {
  if (!battle) return PKMN_RESULT_ERROR;
  return gen1::engine::update(battle->bytes, c1, c2, options ? options->bytes : nullptr, false);
}

// Declared (weak) in pkmn_gen1_trace.h; here for the same reason.
PKMN_API pkmn_result pkmn_gen1_battle_update_traced(pkmn_gen1_battle *battle, pkmn_choice c1, pkmn_choice c2,
                                                    pkmn_gen1_battle_options *options,
                                                    pkmn_gen1_event *events, size_t capacity, size_t *count) {
  gen1::engine::Trace trace{events, events ? capacity : 0, 0};
  pkmn_result r = PKMN_RESULT_ERROR;
  if (battle)
    r = gen1::engine::update(battle->bytes, c1, c2, options ? options->bytes : nullptr, true, &trace);
  // A refused choice changed nothing and happened not at all.
  if (count) *count = r == PKMN_RESULT_ERROR ? 0 : trace.count;
  return r;
}

PKMN_API uint8_t pkmn_gen1_battle_choices(const pkmn_gen1_battle *battle, pkmn_player player,
                                          pkmn_choice_kind request, pkmn_choice out[], size_t len) {
  if (!battle || !out) return 0;
  return gen1::engine::list_choices(battle->bytes, player ? 1 : 0, request, out, len);
}

}  // extern "C"
