#include "live/record.h"

#include <stdexcept>

#include "train/battle_record.h"

namespace Live {

namespace {
void put16(std::vector<std::uint8_t> &v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t> &v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void patch32(std::uint8_t *p, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(x >> (8 * i));
}
}  // namespace

void uniform(std::size_t k, std::uint16_t *out) {
  const std::size_t share = 65535 / k, rest = 65535 % k;
  for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<std::uint16_t>(share + (i < rest));
}

Recorder::Recorder(const pkmn_gen1_battle &start) {
  data_.reserve(Train::Battle::updates_offset + 64 * 51);
  data_.resize(Train::Battle::header_size);  // size and frame count, set by bytes()
  data_.insert(data_.end(), start.bytes, start.bytes + sizeof start.bytes);
  data_.push_back(0);  // final result, set by bytes()
}

void Recorder::add(const std::size_t k[2], pkmn_choice c1, pkmn_choice c2, const std::uint16_t *p1,
                   const std::uint16_t *p2, std::uint16_t value, std::uint32_t iterations) {
  data_.push_back(static_cast<std::uint8_t>((k[0] - 1) | (k[1] - 1) << 4));
  data_.push_back(c1);
  data_.push_back(c2);
  put32(data_, iterations);
  put16(data_, value);
  put16(data_, value);
  const std::uint16_t *given[2] = {p1, p2};
  for (std::size_t p = 0; p < 2; ++p) {
    std::uint16_t even[Train::Battle::max_choices];
    const std::uint16_t *q = given[p];
    if (!q) {
      uniform(k[p], even);
      q = even;
    }
    for (int twice = 0; twice < 2; ++twice) {
      for (std::size_t i = 0; i < k[p]; ++i) put16(data_, q[i]);
    }
  }
  ++updates_;
}

std::vector<std::uint8_t> Recorder::bytes(pkmn_result result) const {
  if (updates_ > 0xFFFF || data_.size() > 0xFFFFFFFFu) {
    throw std::length_error("the battle is too long for one battle record");
  }
  std::vector<std::uint8_t> out = data_;
  patch32(out.data(), static_cast<std::uint32_t>(out.size()));
  out[4] = static_cast<std::uint8_t>(updates_);
  out[5] = static_cast<std::uint8_t>(updates_ >> 8);
  out[Train::Battle::result_offset] = result;
  return out;
}

}  // namespace Live
