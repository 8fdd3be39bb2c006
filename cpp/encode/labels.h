/*
 * Turns the name lists into fixed-width label rows while compiling. A Builder sized by the target
 * dimension takes names in order, each landing in the next free row, and done() releases the table
 * only when every row has been used. The four dim_labels constants at the end force that
 * evaluation, so the order of the add_all calls is the layout.
 */
#pragma once

// Label tables: the name of every position of the feature vectors and of the
// policy index space, as rows of 13 bytes (at most 12 characters, NUL padded).
// Built at compile time from the name lists, so a label that does not fit,
// or a table whose length drifts from the layout, fails the build.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "encode/dims.h"
#include "encode/names.h"

namespace Encode::Battle {

using Label = std::array<char, 13>;
template <std::size_t N>
using Labels = std::array<Label, N>;

namespace Detail {

template <std::size_t N>
struct Builder {
  Labels<N> table{};
  std::size_t n = 0;

  // Reaching a throw during constant evaluation is a compile error, which is how these checks stop
  // the build. Rows start zeroed, so a 12-character name such as "Flamethrower" still keeps byte
  // 13 as its NUL.
  constexpr void add(std::string_view s) {
    if (s.size() > 12) throw "label longer than 12 characters";
    if (n >= N) throw "label table overflow";
    for (std::size_t i = 0; i < s.size(); ++i) table[n][i] = s[i];
    ++n;
  }
  template <typename List>
  constexpr void add_all(const List &list) {
    for (std::string_view s : list) add(s);
  }
  constexpr Labels<N> done() const {
    if (n != N) throw "label table short";
    return table;
  }
};

constexpr std::array<std::string_view, 5> stats{"HP", "ATK", "DEF", "SPE", "SPC"};

constexpr Labels<pokemon_in_dim> pokemon_labels() {
  Builder<pokemon_in_dim> b;
  b.add_all(stats);
  b.add_all(Names::moves);
  b.add_all(std::array<std::string_view, 4>{"PSN", "BRN", "FRZ", "PAR"});
  b.add_all(std::array<std::string_view, 7>{"SLP1", "SLP2", "SLP3", "SLP4", "SLP5", "SLP6", "SLP7"});
  b.add_all(std::array<std::string_view, 3>{"RST1", "RST2", "RST3"});
  b.add_all(Names::types);
  return b.done();
}

constexpr Labels<active_dim> active_labels() {
  Builder<active_dim> b;
  b.add_all(stats);
  b.add_all(Names::types);
  b.add_all(std::array<std::string_view, 6>{"atk", "def", "spe", "spc", "acc", "eva"});
  b.add_all(std::array<std::string_view, 16>{
      "bide", "thrashing", "charging", "binding", "invulner", "confusion", "mist", "focus_energy",
      "substitute", "recharging", "rage", "leech_seed", "toxic", "light_screen", "reflect", "transform"});
  b.add_all(std::array<std::string_view, 3>{"state", "sub_hp", ""});
  // Moves start at row 45 here (5 + 15 + 6 + 16 + 3), so move n sits at row 44 + n; in
  // pokemon_labels it sits at row 4 + n.
  b.add_all(Names::moves);
  b.add_all(std::array<std::string_view, 20>{
      "confusion1", "confusion2", "confusion3", "confusion4", "confusion5", "disable1", "disable2",
      "disable3",   "disable4",   "disable5",   "disable6",   "disable7",   "disable8", "attacking1",
      "attacking2", "attacking3", "binding1",   "binding2",   "binding3",   "binding4"});
  return b.done();
}

// The active rows come first and the pokemon rows follow at offset a.size(), 229. Stat and move
// names therefore occur twice, and only the position tells them apart.
constexpr Labels<active_in_dim> active_pokemon_labels() {
  Labels<active_in_dim> out{};
  const auto a = active_labels();
  const auto p = pokemon_labels();
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i];
  for (std::size_t i = 0; i < p.size(); ++i) out[a.size() + i] = p[i];
  return out;
}

// Move n is index n - 1 and species s is index 163 + s: "Pound" is 0, "Bulbasaur" 164 and "Mew"
// 314.
constexpr Labels<policy_out_dim> policy_labels() {
  Builder<policy_out_dim> b;
  b.add_all(Names::moves);
  b.add_all(Names::species);
  return b.done();
}

}  // namespace Detail

namespace Pokemon {
inline constexpr Labels<pokemon_in_dim> dim_labels = Detail::pokemon_labels();
}
namespace Active {
inline constexpr Labels<active_dim> dim_labels = Detail::active_labels();
}
namespace ActivePokemon {
inline constexpr Labels<active_in_dim> dim_labels = Detail::active_pokemon_labels();
}
namespace Policy {
inline constexpr Labels<policy_out_dim> dim_labels = Detail::policy_labels();
}

}  // namespace Encode::Battle
