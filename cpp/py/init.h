#pragma once

// The module's registration, one function per area, each in its own
// py/init_*.cpp; zodizadive.cpp calls them in the order Python sees the
// names. Every bound class's caster refuses an unconstructed instance, here
// for every file that registers, so all of them convert alike.

#include <pybind11/pybind11.h>

#include "py/constructed.h"
#include "py/encoded_frames.h"
#include "py/frames.h"
#include "py/live.h"
#include "py/output_buffer.h"
#include "py/read_battle_data.h"
#include "py/sample.h"
#include "py/sample_indexer.h"
#include "py/sample_seeded.h"
#include "py/trajectories.h"

ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::Frames)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::EncodedFrames)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::OutputBuffer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Readers::SampleIndexer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Build::Trajectories)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::LiveBattle)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::BuiltinPlayer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::BattleStepper)

namespace Py::Module {

// BattleFrames, EncodedBattleFrames, OutputBuffer.
void init_frames(pybind11::module_ &m);
// SampleIndexer, read_battle_data, sample, sample_seeded, check_battle_record,
// encode_turns, and the readers' failures as RuntimeError with a code.
void init_readers(pybind11::module_ &m);
// BuildTrajectories, read_build_trajectories, the team-building action tables.
void init_build(pybind11::module_ &m);
// The network dimensions, the label lists, the lists of a row's arrays.
void init_tables(pybind11::module_ &m);
// LiveBattle, BuiltinPlayer, BattleStepper.
void init_live(pybind11::module_ &m);
// NetworkEvaluator.
void init_network(pybind11::module_ &m);

}  // namespace Py::Module
