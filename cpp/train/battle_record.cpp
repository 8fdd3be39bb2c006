#include "train/battle_record.h"

namespace Train::Battle {
// The one instantiation the module uses: 16-bit fractions, 32-bit iteration counts.
template struct CompressedFramesImpl<unsigned short, unsigned short, unsigned int>;
}  // namespace Train::Battle
