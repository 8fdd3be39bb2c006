// The public constant data (pkmn_gen1_data.h) against facts of the game.
#include "pkmn_gen1_data.h"
#include "random_battle.h"

namespace {

void moves() {
  struct Case {
    uint8_t move, type, power, accuracy, pp;
    int8_t priority;
    uint8_t physical;
  } cases[] = {
      {85, 11, 95, 100, 15, 0, 0},  // Thunderbolt: Electric, special
      {129, 0, 60, 0, 20, 0, 1},    // Swift never misses
      {98, 0, 40, 100, 30, 1, 1},   // Quick Attack goes first
      {68, 1, 1, 100, 20, -1, 1},   // Counter goes last, fixed damage
      {49, 0, 1, 90, 20, 0, 1},     // Sonic Boom
      {117, 0, 0, 0, 10, 0, 1},     // Bide: typeless, read as Normal
      {165, 0, 50, 100, 10, 0, 1},  // Struggle
  };
  for (const auto &c : cases) {
    pkmn_gen1_move_data m;
    check::that(pkmn_gen1_move_data_get(c.move, &m) == 1, "move " + std::to_string(c.move));
    check::that(m.type == c.type && m.power == c.power && m.accuracy == c.accuracy && m.pp == c.pp &&
                    m.priority == c.priority && m.physical == c.physical,
                "move data of " + std::to_string(c.move));
  }
  for (uint8_t bad : {0, 166, 255}) {
    pkmn_gen1_move_data m;
    std::memset(&m, 0xAA, sizeof m);
    check::that(pkmn_gen1_move_data_get(bad, &m) == 0 && m.type == 0 && m.power == 0 && m.pp == 0,
                "move " + std::to_string(bad) + " is none, zeroed");
  }
  check::that(PKMN_GEN1_STRUGGLE == 165, "Struggle");
}

void types() {
  check::that(pkmn_gen1_species_types(6) == 0x28, "Charizard: Fire/Flying");
  check::that(pkmn_gen1_species_types(151) == 0xCC, "Mew: Psychic only");
  check::that(pkmn_gen1_species_types(0) == 0xFF && pkmn_gen1_species_types(152) == 0xFF, "no species");
  struct Case {
    uint8_t attack, defend, x10;
  } chart[] = {
      {11, 4, 0},   // Electric on Ground
      {7, 12, 0},   // Ghost on Psychic: no effect in this generation
      {6, 3, 20},   // Bug on Poison: super effective in this generation
      {3, 6, 20},   // Poison on Bug
      {13, 8, 10},  // Ice on Fire: neutral in this generation
      {9, 8, 20},   // Water on Fire
      {8, 9, 5},    // Fire on Water
      {0, 0, 10},   // Normal on Normal
      {15, 0, 10},  // out of range either way
      {0, 255, 10},
  };
  for (const auto &c : chart)
    check::that(pkmn_gen1_type_effectiveness(c.attack, c.defend) == c.x10,
                "type " + std::to_string(c.attack) + " on " + std::to_string(c.defend));
}

void pools() {
  // Bulbasaur's pool, from the OU pools data.
  const uint8_t bulbasaur[] = {14, 15, 22, 33, 34, 36, 38,  45,  72,  73,  74,
                               75, 76, 77, 79, 92, 99, 102, 115, 117, 156, 164};
  const uint8_t *moves = nullptr;
  size_t n = pkmn_gen1_ou_pool(1, &moves);
  check::that(n == sizeof bulbasaur && moves && !std::memcmp(moves, bulbasaur, n), "Bulbasaur's pool");
  size_t total = 0, largest = 0, species = 0;
  for (int s = 1; s <= 151; ++s) {
    n = pkmn_gen1_ou_pool(uint8_t(s), &moves);
    total += n;
    largest = n > largest ? n : largest;
    species += n > 0;
    for (size_t i = 0; i < n; ++i)
      check::that(moves[i] >= 1 && moves[i] <= 164 && (i == 0 || moves[i] > moves[i - 1]),
                  "pool of " + std::to_string(s) + " ascending, real moves");
  }
  check::that(total == 3600 && species == 149 && largest == PKMN_GEN1_OU_MAX_POOL, "pool sizes");
  for (uint8_t none : {0, 150, 151, 152, 255}) {
    moves = reinterpret_cast<const uint8_t *>(1);
    check::that(pkmn_gen1_ou_pool(none, &moves) == 0 && moves == nullptr,
                "no pool for " + std::to_string(none));
  }
  check::that(pkmn_gen1_ou_pool(1, nullptr) == 22, "count without the pointer");
}

}  // namespace

int main() {
  moves();
  types();
  pools();
  return check::finish("data_lookup");
}
