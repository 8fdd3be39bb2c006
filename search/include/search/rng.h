// The players' generator: the splitmix64 every tool and test draws from, so
// a seed means the same battles everywhere.
#pragma once

#include "pkmn_splitmix.h"

namespace search {

using Rng = pkmn::SplitMix;

}  // namespace search
