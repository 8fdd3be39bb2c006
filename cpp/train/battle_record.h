#pragma once

// The battle record format under the module's names. The layout, its reader
// and its writer live in records/battle_record.h.

#include "pkmn/battle_view.h"
#include "records/battle_record.h"
#include "train/errors.h"

namespace Train::Battle {

using records::battle::battle_size;
using records::battle::check_size_limit;
using records::battle::first_result;
using records::battle::Header;
using records::battle::header_size;
using records::battle::max_choices;
using records::battle::result_offset;
using records::battle::size_below_smallest;
using records::battle::update_choice;
using records::battle::update_iterations;
using records::battle::updates_offset;
using records::battle::walk_updates;
using CompressedFrames = records::battle::Record;

static_assert(battle_size == ::PKMN::battle_size);

}  // namespace Train::Battle
