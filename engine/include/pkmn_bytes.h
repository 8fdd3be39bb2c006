/* Little-endian, unaligned loads and stores: the battle bytes, the records
 * written from them and the trajectory files all lay their numbers out this
 * way, whatever the host's byte order. Header only, plain C. */
#ifndef PKMN_BYTES_H
#define PKMN_BYTES_H

#include <stdint.h>

static inline uint16_t pkmn_load16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint32_t pkmn_load32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint64_t pkmn_load64(const uint8_t *p) {
  return (uint64_t)pkmn_load32(p) | ((uint64_t)pkmn_load32(p + 4) << 32);
}
static inline void pkmn_store16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static inline void pkmn_store32(uint8_t *p, uint32_t v) {
  pkmn_store16(p, (uint16_t)v);
  pkmn_store16(p + 2, (uint16_t)(v >> 16));
}
static inline void pkmn_store64(uint8_t *p, uint64_t v) {
  pkmn_store32(p, (uint32_t)v);
  pkmn_store32(p + 4, (uint32_t)(v >> 32));
}

#endif /* PKMN_BYTES_H */
