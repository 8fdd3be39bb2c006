// Move effects, statuses and volatiles in scenarios with hand-worked numbers.
// Level 100, DVs 15, full stat experience: stat = (base + 15) * 2 + 68,
// HP = (base + 15) * 2 + 173. Chansey: HP 703, atk/def 108, spe 198,
// spc 308. Snorlax: HP 523, atk 318, def 228, spe 158. Tauros: HP 353,
// atk 298, spe 318. Ditto: HP 299, others 194.
#include "battle_fixture.h"

using fx::Battle;
using fx::move;
using fx::swap;

namespace {

enum : uint8_t {
  VENUSAUR = 3, CHARIZARD = 6, PIDGEOT = 18, RATICATE = 20, GENGAR = 94, GOLEM = 76,
  CHANSEY = 113, STARMIE = 121, TAUROS = 128, DITTO = 132, PORYGON = 137, SNORLAX = 143,
};
enum : uint8_t {
  WRAP = 35, THRASH = 37, DOUBLE_EDGE = 38, EMBER = 52, SWORDS_DANCE = 14, DISABLE = 50,
  HYPER_BEAM = 63, COUNTER = 68, SEISMIC_TOSS = 69, MEGA_DRAIN = 72, LEECH_SEED = 73,
  THUNDER_WAVE = 86, TOXIC = 92, DIG = 91, AGILITY = 97, RAGE = 99, TELEPORT = 100, MIMIC = 102,
  RECOVER = 105, HAZE = 114, BIDE = 117, METRONOME = 118, MIRROR_MOVE = 119, BODY_SLAM = 34,
  SWIFT = 129, TACKLE = 33, JUMP_KICK = 26, TRANSFORM = 144, FISSURE = 90, SPLASH = 150,
  EXPLOSION = 153, REST = 156, CONVERSION = 160, SUPER_FANG = 162, SUBSTITUTE = 164,
  DREAM_EATER = 138, SPORE = 147, THUNDERBOLT = 85, WHIRLWIND = 18,
};
enum { ATK = 1, DEF = 2, SPE = 3, SPC = 4 };

// Runs turns with the given choices until cond holds (at most n turns);
// returns whether it did.
template <class F>
bool until(Battle &bt, pkmn_choice c1, pkmn_choice c2, F cond, int n = 40) {
  for (int i = 0; i < n; i++) {
    bt.update(c1, c2);
    if (cond()) return true;
  }
  return false;
}

void big_hp(Battle &bt, int p, uint16_t hp = 2000) {
  fx::st16(bt.mon(p), hp);
  bt.set_hp(p, hp);
}

void poison_burn_and_toxic() {
  // Poison and burn: 1/16 of max HP after the Pokemon's own move.
  Battle bt({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {TOXIC, SPLASH}}}, 11);
  bt.start();
  bt.status(0) = 0x08;
  bt.status(1) = 0x10;
  bt.update(move(1), move(2));
  CHECK_EQ(bt.hp(0), 703 - 43);
  CHECK_EQ(bt.hp(1), 523 - 32);

  // Toxic: 0x88, counter from 0, n/16 on the n-th turn after; switching out
  // leaves plain poison.
  Battle tx({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {TOXIC, SPLASH}}}, 12);
  tx.start();
  CHECK(until(tx, move(1), move(1), [&] { return tx.status(0) == 0x88; }));
  CHECK(tx.flag(0, 14));
  CHECK_EQ(tx.vol(0) >> 59, 0);
  uint16_t h = tx.hp(0);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 43);
  CHECK_EQ(tx.vol(0) >> 59, 1);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 43 - 86);
  // Leech Seed on top raises the counter again: 3/16 poison, then 4/16 seed.
  tx.set_vol(0, tx.vol(0) | (1ull << 13));
  h = tx.hp(0);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 3 * 43 - 4 * 43);
  CHECK_EQ(tx.vol(0) >> 59, 4);
  tx.update(swap(2), move(2));
  CHECK_EQ(tx.at(fx::party(0, 0))[20], 0x08);
  // Switching in is the Pokemon's turn: a poisoned one takes 1/16 after it.
  h = tx.at(fx::party(0, 0))[18] | tx.at(fx::party(0, 0))[19] << 8;
  tx.update(swap(2), move(2));
  CHECK_EQ(tx.hp(0), h - 43);
}

void paralysis_and_stat_drops() {
  Battle bt({{CHANSEY, {AGILITY, SPLASH}}}, {{SNORLAX, {THUNDER_WAVE, SWORDS_DANCE}}}, 21);
  bt.start();
  CHECK(until(bt, move(2), move(1), [&] { return bt.status(0) == 0x40; }));
  CHECK_EQ(bt.stat(0, SPE), 198 / 4);
  // The opponent's stat move applies the paralysis drop again: 49 / 4.
  CHECK(until(bt, move(2), move(2), [&] { return bt.boost(1, 0) == 2; }));
  CHECK_EQ(bt.stat(1, ATK), 636);
  CHECK_EQ(bt.stat(0, SPE), 12);
  // Its own Agility recomputes speed from the stat, losing the drop: 198 * 2.
  CHECK(until(bt, move(1), move(2), [&] { return bt.boost(0, 2) == 2; }));
  CHECK_EQ(bt.stat(0, SPE), 396);

  // Ground is immune to Thunder Wave; Burn halves attack on entry.
  Battle g({{GOLEM, {SPLASH}}}, {{SNORLAX, {THUNDER_WAVE}}}, 22);
  g.start();
  for (int i = 0; i < 5; i++) g.update(move(1), move(1));
  CHECK_EQ(g.status(0), 0);
  Battle br({{SNORLAX, {SPLASH}}, {TAUROS, {SPLASH}}}, {{CHANSEY, {SPLASH}}}, 23);
  br.at(fx::party(0, 1))[20] = 0x10;
  br.start();
  br.update(swap(2), move(1));
  CHECK_EQ(br.stat(0, ATK), 298 / 2);
}

void sleep_rest_freeze() {
  // Rest: full HP, 0x82; two turns lost (the second is waking), then moves.
  Battle bt({{CHANSEY, {REST, SEISMIC_TOSS}}}, {{SNORLAX, {SPLASH}}}, 31);
  bt.start();
  bt.set_hp(0, 100);
  bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(0), 703);
  CHECK_EQ(bt.status(0), 0x82);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.status(0), 0x81);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.status(0), 0);
  CHECK_EQ(bt.hp(1), 523);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.hp(1), 423);

  // Sleep counters follow the Pokemon through switches.
  Battle sl({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {SPORE, SPLASH}}}, 32);
  sl.start();
  sl.update(move(1), move(1));
  CHECK(sl.status(0) & 7);
  CHECK_EQ(sl.duration(0) & 0x3F, 1);
  sl.update(swap(2), move(2));
  CHECK_EQ(sl.duration(0) & 0x3F, 1 << 3);
  CHECK(sl.at(fx::party(0, 0))[20] & 7);

  // Frozen: no move until a Fire move thaws it.
  Battle fz({{CHANSEY, {SEISMIC_TOSS}}}, {{SNORLAX, {EMBER}}}, 33);
  fz.start();
  fz.status(0) = 0x20;
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 523);
  CHECK(!(fz.status(0) & 0x20));
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 423);
}

void substitute() {
  // 703 / 4 = 175 paid, the substitute has 176. Toxic is blocked, Thunder
  // Wave is not, and damage goes to the substitute.
  Battle bt({{CHANSEY, {SUBSTITUTE, SPLASH}}}, {{SNORLAX, {TOXIC, THUNDER_WAVE, SEISMIC_TOSS}}}, 41);
  bt.start();
  bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(0), 528);
  CHECK(bt.flag(0, 10));
  CHECK_EQ((bt.vol(0) >> 40) & 0xFF, 176);
  CHECK_EQ(bt.status(0), 0);
  bt.update(move(2), move(3));
  CHECK_EQ(bt.hp(0), 528);
  CHECK_EQ((bt.vol(0) >> 40) & 0xFF, 76);
  CHECK(until(bt, move(2), move(2), [&] { return bt.status(0) == 0x40; }, 5));
  bt.update(move(2), move(3));  // 100 breaks the 76 left
  CHECK(!bt.flag(0, 10));
  CHECK_EQ(bt.hp(0), 528);

  // Below a quarter it fails; at exactly a quarter it is made and the user
  // faints. Max 703: 175 fails (700 < 703), 176 leaves 1; max 704: 176 faints.
  struct Edge {
    uint16_t max, hp, hp_after;
    bool made;
  };
  for (Edge e : {Edge{703, 175, 175, false}, Edge{703, 176, 1, true}, Edge{704, 176, 0, true}}) {
    Battle q({{CHANSEY, {SUBSTITUTE}}}, {{SNORLAX, {SPLASH}}}, 43);
    q.start();
    fx::st16(q.mon(0), e.max);
    q.set_hp(0, e.hp);
    q.update(move(1), move(1));
    CHECK_EQ(q.hp(0), e.hp_after);
    CHECK_EQ(q.flag(0, 10), e.made);
  }

  // Explosion that breaks a substitute leaves the user standing.
  Battle ex({{GOLEM, {EXPLOSION}}}, {{CHANSEY, {SUBSTITUTE}}}, 42);
  ex.start();
  ex.update(move(1), move(1));  // Golem is slower: Chansey's substitute is up
  CHECK(!ex.flag(1, 10));
  CHECK_EQ(ex.hp(0), 363);
  CHECK_EQ(ex.hp(1), 528);
}

void leech_seed_and_drain() {
  Battle bt({{CHANSEY, {SPLASH}}}, {{SNORLAX, {LEECH_SEED, SPLASH}}}, 51);
  bt.start();
  bt.set_hp(1, 300);
  CHECK(until(bt, move(1), move(1), [&] { return bt.flag(0, 13); }));
  uint16_t h0 = bt.hp(0), h1 = bt.hp(1);
  bt.update(move(1), move(2));
  CHECK_EQ(bt.hp(0), h0 - 43);
  CHECK_EQ(bt.hp(1), h1 + 43);
  // Grass types are immune.
  Battle v({{VENUSAUR, {SPLASH}}}, {{SNORLAX, {LEECH_SEED}}}, 52);
  v.start();
  for (int i = 0; i < 4; i++) v.update(move(1), move(1));
  CHECK(!v.flag(0, 13));

  // Mega Drain heals half of the HP taken.
  Battle md({{VENUSAUR, {MEGA_DRAIN}}}, {{SNORLAX, {SPLASH}}}, 53);
  md.start();
  md.set_hp(0, 50);
  md.update(move(1), move(1));
  int dealt = 523 - md.hp(1);
  CHECK(dealt > 0);
  CHECK_EQ(md.hp(0), 50 + dealt / 2);
}

void recharge_bide_counter() {
  // Hyper Beam: recharge after a hit that does not KO, choice list [5].
  Battle hb({{TAUROS, {HYPER_BEAM, SPLASH}}}, {{CHANSEY, {SPLASH}}}, 61);
  hb.start();
  big_hp(hb, 1);
  CHECK(until(hb, move(1), move(1), [&] { return hb.hp(1) < 2000; }, 5));
  CHECK(hb.flag(0, 11));
  CHECK(hb.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  uint16_t h = hb.hp(1);
  hb.update(move(1), move(1));
  CHECK_EQ(hb.hp(1), h);
  CHECK(!hb.flag(0, 11));
  // No recharge after a KO.
  Battle ko({{TAUROS, {HYPER_BEAM}}}, {{CHANSEY, {SPLASH}}, {CHANSEY, {SPLASH}}}, 62);
  ko.start();
  ko.set_hp(1, 10);
  CHECK(until(ko, move(1), move(1), [&] { return ko.hp(1) == 0; }, 5));
  CHECK(!ko.flag(0, 11));

  // Bide: twice the damage taken while it ran.
  Battle bd({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 63);
  bd.start();
  big_hp(bd, 1);
  bd.update(move(1), move(1));  // Tauros first: 100 before Bide starts
  CHECK(bd.flag(0, 0));
  int taken = 0;
  for (int t = 0; t < 4 && bd.hp(1) == 2000; t++) {
    uint16_t before = bd.hp(0);
    bd.update(move(1), move(1));
    taken += before - bd.hp(0);
    if (bd.flag(0, 0)) CHECK_EQ((bd.vol(0) >> 24) & 0xFFFF, taken);
  }
  CHECK(taken == 200 || taken == 300);
  CHECK_EQ(2000 - bd.hp(1), 2 * taken);
  CHECK(!bd.flag(0, 0));

  // Counter: twice the last damage of a Normal or Fighting move; nothing
  // against a special move.
  Battle ct({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {COUNTER}}}, 64);
  ct.start();
  big_hp(ct, 0);
  big_hp(ct, 1);
  ct.update(move(1), move(1));
  int slam = 2000 - ct.hp(1);
  CHECK(slam > 0);
  CHECK_EQ(2000 - ct.hp(0), 2 * slam);
  Battle cs({{STARMIE, {THUNDERBOLT}}}, {{CHANSEY, {COUNTER}}}, 65);
  cs.start();
  big_hp(cs, 1);
  cs.update(move(1), move(1));
  CHECK(cs.hp(1) < 2000);
  CHECK_EQ(cs.hp(0), 323);
}

void dig_thrash_binding_rage() {
  // Dig: Tackle misses the digger, Swift does not; [5] while charging.
  Battle dg({{TAUROS, {TACKLE, SWIFT}}}, {{GOLEM, {DIG}}}, 71);
  dg.start();
  dg.update(move(1), move(1));
  CHECK(dg.flag(1, 4) && dg.flag(1, 6));
  CHECK(dg.choices(1, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  uint16_t g = dg.hp(1), t = dg.hp(0);
  dg.update(move(1), move(1));
  CHECK_EQ(dg.hp(1), g);
  CHECK(dg.hp(0) < t);
  CHECK(!dg.flag(1, 4) && !dg.flag(1, 6));
  dg.update(move(2), move(1));  // digs again
  g = dg.hp(1);
  dg.update(move(2), move(1));
  CHECK(dg.hp(1) < g);

  // Thrash: 3-4 turns locked at [5], PP spent once, then confused.
  Battle th({{TAUROS, {THRASH}}}, {{CHANSEY, {SPLASH}}}, 72);
  th.start();
  big_hp(th, 1);
  int turns = 0;
  do {
    th.update(move(1), move(1));
    turns++;
  } while (th.flag(0, 1) && turns < 6);
  CHECK(turns == 3 || turns == 4);
  CHECK(th.flag(0, 7));
  CHECK_EQ(th.pp(0, 0), 19);

  // Thrash carries its computed accuracy: at accuracy -1, 255 * 66/100 = 168,
  // then 168 * 66/100 = 110 on the next turn.
  Battle ta({{TAUROS, {THRASH}}}, {{CHANSEY, {SPLASH}}}, 75);
  ta.start();
  big_hp(ta, 1);
  ta.at(fx::active(0) + 14)[0] = 0x0F;  // accuracy -1
  ta.update(move(1), move(1));
  CHECK_EQ((ta.vol(0) >> 24) & 0xFFFF, 168);
  ta.update(move(1), move(1));
  CHECK_EQ((ta.vol(0) >> 24) & 0xFFFF, 110);

  // Wrap: the target cannot move; every turn repeats the first damage.
  Battle wr({{TAUROS, {WRAP}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 73);
  wr.start();
  big_hp(wr, 1);
  CHECK(until(wr, move(1), move(1), [&] { return wr.flag(0, 5); }, 6));
  uint16_t tauros = wr.hp(0), before = wr.hp(1);
  int per = fx::ld16(wr.at(370));
  CHECK_EQ(per, 2000 - before);
  while (wr.flag(0, 5)) {
    CHECK(wr.choices(0, PKMN_CHOICE_MOVE) == (std::vector<pkmn_choice>{move(1)}));
    uint8_t pp = wr.pp(0, 0);
    wr.update(move(1), move(1));
    CHECK_EQ(before - wr.hp(1), per);
    CHECK_EQ(wr.pp(0, 0), pp);
    before = wr.hp(1);
  }
  CHECK_EQ(wr.hp(0), tauros);  // held through the turn of the last hit
  wr.update(move(1), move(1));
  CHECK(wr.hp(0) == tauros - 100 || wr.flag(0, 5));  // free next turn (or wrapped anew)

  // Rage: locked at [5]; each hit raises attack a stage.
  Battle rg({{TAUROS, {RAGE}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 74);
  rg.start();
  CHECK(until(rg, move(1), move(1), [&] { return rg.flag(0, 12) && rg.boost(0, 0) == 1; }, 5));
  CHECK(rg.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  CHECK_EQ(rg.stat(0, ATK), 298 * 15 / 10);
  uint8_t rage_pp = rg.pp(0, 0);
  rg.update(move(1), move(1));  // Rage again without PP; the toss raises it
  CHECK_EQ(rg.pp(0, 0), rage_pp);
  CHECK_EQ(rg.boost(0, 0), 2);
  CHECK(rg.flag(0, 12));
}

void haze_transform_mimic_disable_conversion() {
  // Haze: stages, confusion and screens end for both; the opponent's status
  // is cured; the user's bad poison becomes poison.
  Battle hz({{CHANSEY, {SPLASH}}}, {{SNORLAX, {SWORDS_DANCE, HAZE}}}, 81);
  hz.start();
  hz.update(move(1), move(1));
  hz.status(0) = 0x40;
  hz.status(1) = 0x88;
  hz.set_vol(1, hz.vol(1) | (1ull << 14));
  hz.set_vol(0, hz.vol(0) | (1ull << 7) | (3ull << 18) | (1ull << 16));
  hz.update(move(1), move(2));
  CHECK_EQ(hz.boost(1, 0), 0);
  CHECK_EQ(hz.stat(1, ATK), 318);
  CHECK_EQ(hz.status(0), 0);
  CHECK(!hz.flag(0, 7) && !hz.flag(0, 16));
  CHECK_EQ(hz.status(1), 0x08);
  CHECK(!hz.flag(1, 14));

  // Transform: the active record becomes the target's with 5 PP a move; the
  // party record is untouched and HP stays.
  Battle tf({{DITTO, {TRANSFORM}}}, {{SNORLAX, {BODY_SLAM, REST}}}, 82);
  tf.start();
  tf.update(move(1), move(2));
  CHECK(tf.flag(0, 17));
  CHECK_EQ(tf.at(fx::active(0))[10], SNORLAX);
  CHECK_EQ(tf.stat(0, ATK), 318);
  CHECK_EQ(tf.stat(0, 0), 299);
  CHECK_EQ(tf.move(0, 0), BODY_SLAM);
  CHECK_EQ(tf.pp(0, 0), 5);
  CHECK_EQ(tf.move(0, 1), REST);
  CHECK_EQ(tf.mon(0)[21], DITTO);
  CHECK_EQ(tf.mon(0)[10], TRANSFORM);
  tf.update(move(1), move(2));
  CHECK_EQ(tf.pp(0, 0), 4);
  CHECK_EQ(tf.mon(0)[11], 9);  // the party's Transform PP, spent once

  // Mimic takes the slot with Mimic's PP; using it spends Mimic's PP too.
  Battle mm({{CHANSEY, {MIMIC, SPLASH}}}, {{SNORLAX, {SEISMIC_TOSS}}}, 83);
  mm.start();
  mm.update(move(1), move(1));
  CHECK_EQ(mm.move(0, 0), SEISMIC_TOSS);
  CHECK_EQ(mm.pp(0, 0), 9);
  CHECK_EQ(mm.mon(0)[10], MIMIC);
  mm.update(move(1), move(1));
  CHECK_EQ(mm.pp(0, 0), 8);
  CHECK_EQ(mm.mon(0)[11], 8);

  // Disable: a slot with PP, not selectable while it lasts.
  Battle ds({{CHANSEY, {SEISMIC_TOSS, SPLASH}}}, {{SNORLAX, {DISABLE}}}, 84);
  ds.start();
  CHECK(until(ds, move(2), move(1), [&] { return ((ds.vol(0) >> 56) & 7) != 0; }));
  int slot = int((ds.vol(0) >> 56) & 7);
  auto c = ds.choices(0, PKMN_CHOICE_MOVE);
  CHECK_EQ(c.size(), 1);
  CHECK_EQ(c[0], move(3 - slot));

  // Disable follows its move through Transform: gone when the new moves lack
  // it, else at the slot now holding it.
  for (uint8_t kept : {uint8_t(SPLASH), uint8_t(SEISMIC_TOSS)}) {
    Battle t({{DITTO, {SPLASH, TRANSFORM}}}, {{SNORLAX, {kept, REST}}}, 86);
    t.start();
    t.set_vol(0, t.vol(0) | (1ull << 56) | (4ull << 48));  // Splash disabled
    t.update(move(2), move(2));
    CHECK(t.flag(0, 17));
    CHECK_EQ((t.vol(0) >> 56) & 7, kept == SPLASH ? 1 : 0);
    if (kept != SPLASH) CHECK_EQ((t.vol(0) >> 48) & 15, 0);
  }

  // Conversion copies the target's types.
  Battle cv({{PORYGON, {CONVERSION}}}, {{STARMIE, {SPLASH}}}, 85);
  cv.start();
  cv.update(move(1), move(1));
  CHECK_EQ(cv.at(fx::active(0))[11], 0xC9);
}

void fixed_and_special_moves() {
  struct Row {
    const char *name;
    uint8_t a, am, d, dm;
    uint16_t d_hp;         // defender HP before
    int a_lost, d_lost;    // expected losses, -1 for "any"
  };
  const Row rows[] = {
      // Super Fang halves current HP: 703 -> 352 lost 351.
      {"super fang", RATICATE, SUPER_FANG, CHANSEY, SPLASH, 703, 0, 351},
      // Jump Kick on a Ghost crashes for 1.
      {"jump kick crash", TAUROS, JUMP_KICK, GENGAR, SPLASH, 323, 1, 0},
      // Fissure fails on a faster target.
      {"ohko on faster", GOLEM, FISSURE, TAUROS, SPLASH, 353, 0, 0},
      // Dream Eater does nothing to an awake target.
      {"dream eater awake", GENGAR, DREAM_EATER, CHANSEY, SPLASH, 703, 0, 0},
      // Whirlwind and Teleport fail.
      {"whirlwind", PIDGEOT, WHIRLWIND, CHANSEY, SPLASH, 703, 0, 0},
      {"teleport", PIDGEOT, TELEPORT, CHANSEY, SPLASH, 703, 0, 0},
      // Mirror Move copies Seismic Toss back.
      {"mirror move", PIDGEOT, MIRROR_MOVE, TAUROS, SEISMIC_TOSS, 353, 100, 0},
  };
  for (const Row &r : rows) {
    Battle bt({{r.a, {r.am}}}, {{r.d, {r.dm}}}, 91);
    bt.start();
    uint16_t ah = bt.hp(0);
    bt.update(move(1), move(1));
    bt.update(move(1), move(1));  // Mirror Move needs the target's move first
    int al = ah - bt.hp(0), dl = r.d_hp - bt.hp(1);
    if (r.am == MIRROR_MOVE) {
      CHECK_EQ(dl, 200);  // two mirrored tosses
      CHECK_EQ(al, 200);
      continue;
    }
    if (r.am == SUPER_FANG) {
      // Two turns: 703 -> 352 -> 176 (one may miss at 90%).
      CHECK(dl == 351 || dl == 527);
      continue;
    }
    if (r.am == JUMP_KICK) {
      CHECK_EQ(al, 2);
      CHECK_EQ(dl, 0);
      continue;
    }
    if (al != r.a_lost * 2 || dl != r.d_lost) {
      std::fprintf(stderr, "%s: lost %d/%d\n", r.name, al, dl);
      check::failures++;
    }
  }

  // Double-Edge recoil a quarter of the damage, Struggle half.
  Battle de({{TAUROS, {DOUBLE_EDGE}}}, {{CHANSEY, {SPLASH}}}, 92);
  de.start();
  big_hp(de, 1);
  CHECK(until(de, move(1), move(1), [&] { return de.hp(1) < 2000; }, 5));
  CHECK_EQ(353 - de.hp(0), (2000 - de.hp(1)) / 4);
  Battle st({{TAUROS, {TACKLE}}}, {{CHANSEY, {SPLASH}}}, 93);
  st.start();
  big_hp(st, 1);
  st.at(fx::active(0) + 25)[0] = 0;
  CHECK(st.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{1});
  CHECK(until(st, 1, move(1), [&] { return st.hp(1) < 2000; }, 5));
  CHECK_EQ(353 - st.hp(0), (2000 - st.hp(1)) / 2);
  CHECK_EQ(st.pp(0, 0), 0);
  // Breaking a 1 HP substitute: Double-Edge takes no recoil, Struggle still
  // takes half its damage (at least 1).
  for (bool struggle : {false, true}) {
    Battle sb({{TAUROS, {DOUBLE_EDGE}}}, {{CHANSEY, {SPLASH}}}, 96);
    sb.start();
    if (struggle) sb.at(fx::active(0) + 25)[0] = 0;
    sb.set_vol(1, sb.vol(1) | (1ull << 10) | (1ull << 40));
    CHECK(until(sb, struggle ? 1 : move(1), move(1), [&] { return !sb.flag(1, 10); }, 5));
    CHECK_EQ(sb.hp(1), 703);
    if (struggle) CHECK(sb.hp(0) < 353);
    else CHECK_EQ(sb.hp(0), 353);
  }

  // Recover: fails at full HP and when max - hp + 1 is a multiple of 256.
  Battle rc({{CHANSEY, {RECOVER}}}, {{SNORLAX, {SPLASH}}}, 94);
  rc.start();
  rc.set_hp(0, 703 - 255);
  rc.update(move(1), move(1));
  CHECK_EQ(rc.hp(0), 703 - 255);
  rc.set_hp(0, 100);
  rc.update(move(1), move(1));
  CHECK_EQ(rc.hp(0), 451);

  // Metronome never calls itself and spends its own PP.
  for (int s = 0; s < 200; s++) {
    Battle mt({{CHANSEY, {METRONOME}}}, {{SNORLAX, {SPLASH}}}, 1000 + s);
    mt.start();
    mt.update(move(1), move(1));
    uint8_t used = mt.at(fx::side(0))[183];
    CHECK(used != METRONOME && used >= 1 && used <= 164);
    CHECK_EQ(mt.mon(0)[11], 9);  // the party record; Transform may reset the active PP
  }

  // Dream Eater on a sleeping target drains half.
  Battle dr({{GENGAR, {SPORE, DREAM_EATER}}}, {{CHANSEY, {SPLASH}}}, 95);
  dr.start();
  dr.set_hp(0, 100);
  dr.update(move(1), move(1));
  CHECK(dr.status(1) & 7);
  dr.update(move(2), move(1));
  int eaten = 703 - dr.hp(1);
  CHECK(eaten > 0);
  CHECK_EQ(dr.hp(0), 100 + eaten / 2);
}

// Binding and switching: the user's switch still holds the target for that
// turn; the target's switch makes the user use the move again, PP 0 -> 63.
void binding_switches() {
  Battle bt({{TAUROS, {WRAP}}, {DITTO, {SPLASH}}}, {{CHANSEY, {SEISMIC_TOSS, SPLASH}}, {SNORLAX, {SPLASH}}}, 101);
  bt.start();
  big_hp(bt, 1);
  CHECK(until(bt, move(1), move(2), [&] { return bt.flag(0, 5); }, 6));
  CHECK_EQ((bt.duration(0) >> 28) & 7, 1);
  // The target may still switch; its switch lists come first.
  auto c = bt.choices(1, PKMN_CHOICE_MOVE);
  CHECK(c.size() == 3 && c[0] == swap(2));
  Battle user_leaves = bt;
  user_leaves.update(swap(2), move(1));
  CHECK_EQ(user_leaves.hp(0), 299);  // Ditto came in; Chansey's toss did not happen
  CHECK_EQ(user_leaves.duration(0) >> 18, 0);

  bt.at(fx::active(0) + 25)[0] = 0;  // Wrap out of PP
  bt.update(move(1), swap(2));
  CHECK_EQ(bt.pp(0, 0), 63);
  CHECK_EQ(bt.at(fx::active(1))[10], SNORLAX);
  CHECK(bt.hp(1) < 523 || !bt.flag(0, 5));  // wrapped again unless it missed
}

// Counter and Bide around switches and their failure cases.
void counter_bide_switches() {
  // Both use Counter: the faster one moves first and fails, the slower one
  // then counters a Counter and fails too.
  Battle cc({{TAUROS, {COUNTER, SEISMIC_TOSS}}}, {{CHANSEY, {COUNTER}}}, 111);
  cc.start();
  cc.update(move(2), move(1));  // toss: last damage 100, countered for 200
  CHECK_EQ(cc.hp(0), 353 - 200);
  uint16_t h0 = cc.hp(0), h1 = cc.hp(1);
  cc.update(move(1), move(1));
  CHECK_EQ(cc.hp(0), h0);
  CHECK_EQ(cc.hp(1), h1);

  // Bide: the opponent's switch adds the last damage again.
  Battle bs({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SPLASH}}}, 112);
  bs.start();
  big_hp(bs, 1);
  bs.update(move(1), move(1));  // 100 taken before Bide
  bs.update(move(1), move(1));  // 100 stored
  if (bs.flag(0, 0)) {
    bs.update(move(1), swap(2));
    // Stored: 100 from the toss, +100 for the switch (last damage 100).
    if (bs.flag(0, 0)) CHECK_EQ((bs.vol(0) >> 24) & 0xFFFF, 200);
    else CHECK_EQ(523 - bs.hp(1), 400);
  }

  // Mirror Move fails right after the target came in.
  Battle mm({{PIDGEOT, {MIRROR_MOVE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SEISMIC_TOSS}}}, 113);
  mm.start();
  mm.update(move(1), swap(2));
  CHECK_EQ(mm.hp(1), 523);
}

// Counters that run out: the last turn of confusion is a normal move, and a
// Disable at its last turn frees the slot before the move.
void counters_run_out() {
  Battle cf({{TAUROS, {SEISMIC_TOSS}}}, {{CHANSEY, {SPLASH}}}, 121);
  cf.start();
  cf.set_vol(0, cf.vol(0) | (1ull << 7) | (1ull << 18));
  cf.update(move(1), move(1));
  CHECK(!cf.flag(0, 7));
  CHECK_EQ((cf.duration(0) >> 18) & 7, 0);
  CHECK(cf.hp(1) == 603 || cf.hp(1) == 703);  // moved (or missed 1 in 256)

  Battle ds({{TAUROS, {SEISMIC_TOSS, SPLASH}}}, {{CHANSEY, {SPLASH}}}, 122);
  ds.start();
  ds.set_vol(0, ds.vol(0) | (1ull << 56) | (1ull << 48));
  CHECK(ds.choices(0, PKMN_CHOICE_MOVE) == (std::vector<pkmn_choice>{move(2)}));
  ds.update(move(2), move(1));
  CHECK_EQ((ds.vol(0) >> 56) & 7, 0);
  CHECK_EQ(ds.choices(0, PKMN_CHOICE_MOVE).size(), 2);
}

// Locked moves meeting lost turns and called moves.
void locks_and_lost_turns() {
  // Bide ends, not pauses, on a turn it cannot move: asleep, frozen, or held
  // by the opponent's binding move.
  struct Row {
    const char *name;
    uint8_t status;
    bool bound;
  };
  const Row rows[] = {{"asleep", 3, false}, {"frozen", 0x20, false}, {"bound", 0, true}};
  for (const Row &r : rows) {
    Battle bt({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 151);
    bt.start();
    bt.update(move(1), move(1));  // Tauros tosses first, then Bide starts
    CHECK(bt.flag(0, 0));
    bt.status(0) = r.status;
    if (r.bound) bt.set_vol(1, bt.vol(1) | (1ull << 5) | (2ull << 21));
    bt.update(move(1), move(1));
    if (bt.flag(0, 0) || ((bt.duration(0) >> 25) & 7) || bt.hp(1) != 353) {
      std::fprintf(stderr, "bide %s: still running\n", r.name);
      check::failures++;
    }
  }

  // Counter looks at the move the opponent used, not the one it picked:
  // Pidgeot (369 HP, faster) mirrors Chansey's toss for 100, and Chansey's
  // Counter answers the Fighting-type toss with 200: 369 - 100 - 200 = 69.
  Battle cm({{PIDGEOT, {MIRROR_MOVE}}}, {{CHANSEY, {SEISMIC_TOSS, COUNTER}}}, 152);
  cm.start();
  cm.update(move(1), move(1));  // Mirror Move fails, the toss hits
  CHECK_EQ(cm.hp(0), 269);
  cm.update(move(1), move(2));
  CHECK_EQ(cm.hp(1), 603);
  CHECK_EQ(cm.hp(0), 69);

  // A sleep move on a recharging Pokemon lands like on any other; the
  // recharge still takes the next turn, which does not count down the sleep.
  Battle hs({{TAUROS, {HYPER_BEAM}}}, {{SNORLAX, {SPORE}}}, 153);
  hs.start();
  big_hp(hs, 1);
  hs.update(move(1), move(1));
  CHECK(hs.flag(0, 11));
  uint8_t sleep = hs.status(0) & 7;
  CHECK(sleep > 0);
  CHECK(hs.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  hs.update(move(1), move(1));
  CHECK(!hs.flag(0, 11));
  CHECK_EQ(hs.status(0) & 7, sleep);
}

// Which paralysing moves a type shrugs off, and the thaw by a binding Fire
// move: Glare reaches a Ghost (only Thunder Wave respects immunity), and
// Fire Spin's first hit thaws like any Fire hit.
void immunity_and_thaw() {
  const uint8_t GLARE = 137, FIRE_SPIN = 83;
  struct Row {
    const char *name;
    uint8_t a, am, d;
    uint8_t d_status, want;  // defender status before, and once the move lands
  };
  const Row rows[] = {
      {"glare on a ghost", TAUROS, GLARE, GENGAR, 0, 0x40},
      {"thunder wave on ground", TAUROS, THUNDER_WAVE, GOLEM, 0, 0},
      {"fire spin thaws", CHARIZARD, FIRE_SPIN, SNORLAX, 0x20, 0},
  };
  for (const Row &r : rows) {
    Battle bt({{r.a, {r.am}}}, {{r.d, {SPLASH}}}, 141);
    bt.start();
    big_hp(bt, 1);
    bt.status(1) = r.d_status;
    // Up to 12 tries past the accuracy rolls; a move that must fail never
    // changes the status.
    bool changed = until(bt, move(1), move(1), [&] { return bt.status(1) != r.d_status; }, 12);
    if (bt.status(1) != r.want || changed != (r.want != r.d_status)) {
      std::fprintf(stderr, "%s: status %02x\n", r.name, bt.status(1));
      check::failures++;
    }
    if (r.am == FIRE_SPIN) CHECK(bt.hp(1) < 2000);  // the thawing hit landed
  }
}

// Turn order: priority beats Speed, paralysis quarters Speed; the first
// mover's KO ends the turn and decides the battle.
void turn_order() {
  const uint8_t QUICK_ATTACK = 98;
  struct Row {
    const char *name;
    uint8_t m2;  // Snorlax's move
    uint8_t status1;
    pkmn_result want;  // Tauros (p1) vs Snorlax (p2), both at 1 HP
  };
  const Row rows[] = {
      {"faster moves first", SEISMIC_TOSS, 0, PKMN_RESULT_WIN},
      {"priority first", QUICK_ATTACK, 0, PKMN_RESULT_LOSE},
      {"paralysis quarters speed", SEISMIC_TOSS, 0x40, PKMN_RESULT_LOSE},
  };
  for (const Row &r : rows) {
    Battle bt({{TAUROS, {SEISMIC_TOSS}}}, {{SNORLAX, {r.m2}}}, 131);
    if (r.status1) bt.at(fx::party(0, 0))[20] = r.status1;
    bt.start();
    bt.set_hp(0, 1);
    bt.set_hp(1, 1);
    pkmn_result res = bt.update(move(1), move(1));
    if (res != r.want) {
      std::fprintf(stderr, "%s: result %02x\n", r.name, res);
      check::failures++;
    }
  }
}

}  // namespace

int main() {
  turn_order();
  immunity_and_thaw();
  locks_and_lost_turns();
  counters_run_out();
  counter_bide_switches();
  binding_switches();
  poison_burn_and_toxic();
  paralysis_and_stat_drops();
  sleep_rest_freeze();
  substitute();
  leech_seed_and_drain();
  recharge_bide_counter();
  dig_thrash_binding_rage();
  haze_transform_mimic_disable_conversion();
  fixed_and_special_moves();
  return check::finish("effects");
}
