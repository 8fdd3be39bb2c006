#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encode/team_actions.h"

namespace Encode::Build {

// The team as a trajectory builds it, one action at a time. Lives on the
// stack for one record; holds no pointer and never allocates.
struct TeamState {
  using Tensorizer = OUTensorizer;

  struct Slot {
    std::uint8_t species = 0;
    std::array<std::uint8_t, OU::max_pool_size> move_pool{};  // moves still open, ascending
    std::uint32_t move_count = 0;                             // moves given so far
    std::uint32_t pool_size = 0;                              // valid entries at the front of move_pool
  };

  std::array<Slot, OU::team_size> slots{};
  std::int32_t slot_count = 0;
  // The legal species not chosen yet, ascending: the first species_left_count
  // entries are valid.
  std::array<std::uint8_t, OU::legal_count> species_left = OU::legal_species;
  std::uint32_t species_left_count = OU::legal_count;

  // The slots in use, the first filled() of slots (slot_count is never negative).
  std::size_t filled() const { return static_cast<std::size_t>(slot_count); }

  // First filled slot of species s, or nullptr.
  const Slot *member(std::uint8_t s) const {
    for (std::size_t i = 0; i < filled(); ++i) {
      if (slots[i].species == s) return &slots[i];
    }
    return nullptr;
  }

  // Whether a is offered while species may still be chosen: a species not yet
  // taken while a slot is free, or an open move of a member with fewer than
  // four moves.
  bool can_apply(std::uint16_t a) const {
    if (a >= Tensorizer::n_actions) return false;
    auto [s, m] = Tensorizer::SPECIES_MOVE_LIST[a];
    if (m == 0) {
      if (slot_count >= static_cast<std::int32_t>(OU::team_size)) return false;
      for (std::uint32_t i = 0; i < species_left_count; ++i) {
        if (species_left[i] == s) return true;
      }
      return false;
    }
    const Slot *slot = member(s);
    if (!slot || slot->move_count >= OU::moves_per_member) return false;
    for (std::uint32_t i = 0; i < slot->pool_size; ++i) {
      if (slot->move_pool[i] == m) return true;
    }
    return false;
  }

  // Adds a species as a new member, or gives a move to the first member of
  // that species. An action that does not fit (out of range, a seventh
  // member, a move the member cannot take) changes nothing.
  void apply_action(std::uint16_t a) {
    if (a >= Tensorizer::n_actions) return;
    auto [s, m] = Tensorizer::SPECIES_MOVE_LIST[a];
    if (m == 0) {
      if (slot_count >= static_cast<std::int32_t>(OU::team_size)) return;
      Slot &slot = slots[filled()];
      ++slot_count;
      slot.species = s;
      slot.move_pool = OU::MOVE_POOLS[s];
      slot.move_count = 0;
      slot.pool_size = OU::MOVE_POOL_SIZES[s];
      remove(species_left.data(), species_left_count, s);
      return;
    }
    for (std::size_t i = 0; i < filled(); ++i) {
      Slot &slot = slots[i];
      if (slot.species != s) continue;
      if (remove(slot.move_pool.data(), slot.pool_size, m)) ++slot.move_count;
      return;
    }
  }

 private:
  // Drops the first v among the first n entries, keeping the order.
  static bool remove(std::uint8_t *values, std::uint32_t &n, std::uint8_t v) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (values[i] != v) continue;
      for (std::uint32_t j = i + 1; j < n; ++j) values[j - 1] = values[j];
      --n;
      return true;
    }
    return false;
  }
};

}  // namespace Encode::Build
