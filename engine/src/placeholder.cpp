// Replaced by the engine sources.
#include "pkmn.h"
extern "C" {
PKMN_API const size_t PKMN_GEN1_MAX_CHOICES = 9;
}
