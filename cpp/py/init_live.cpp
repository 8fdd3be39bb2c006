// Live battles: one battle driven from Python, the built-in players, and many battles
// stepped at once by worker threads.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "py/init.h"
#include "py/live_docstrings.h"

namespace py = pybind11;

namespace Py::Module {
namespace {

// The stepper's observation array C, under the stepper's own docstring.
template <std::size_t C>
auto frame(const Py::Live::BattleStepper &s) {
  // Borrowing adds a reference without copying or checking the type, so Python gets the stepper's
  // own array. The cast relies on column C's dtype entry matching what the array really holds. C
  // is a template argument so that each column yields a plain function usable as a property
  // getter.
  return py::reinterpret_borrow<Py::ArrayOf<Encode::Battle::Columns::frame[C].dtype>>(s.frame.arrays[C]);
}

}  // namespace

// Binds a single battle, a built-in player that chooses for one side of such a battle, and a
// stepper for many battles. A Python loop over one battle asks for choices, lets a player or its
// own code pick, and passes both picks to update. The stepper is driven by reset and then step,
// and its results are read from arrays it owns.
void init_live(py::module_ &m) {
  namespace Doc = Py::Doc;
  {
    using Py::Live::LiveBattle;
    namespace D = Doc::LiveBattle;
    // The two policies and the value of update default to None, so a caller with nothing to record
    // passes just the two choices.
    py::class_<LiveBattle>(m, "LiveBattle", D::about)
        .def(py::init<const py::object &, const py::object &, std::uint64_t>(), py::arg("team1"),
             py::arg("team2"), py::arg("seed") = 0, D::init)
        .def_static("random", &LiveBattle::random, py::arg("seed"), D::random)
        .def_property_readonly("state", &LiveBattle::state, D::state)
        .def_property_readonly("durations", &LiveBattle::durations, D::durations)
        .def_property_readonly("result", &LiveBattle::result, D::result)
        .def_property_readonly("finished", &LiveBattle::finished, D::finished)
        .def_property_readonly("turn", &LiveBattle::turn, D::turn)
        .def("choices", &LiveBattle::choices, py::arg("player"), D::choices)
        .def("update", &LiveBattle::update, py::arg("choice1"), py::arg("choice2"),
             py::arg("policy1") = py::none(), py::arg("policy2") = py::none(), py::arg("value") = py::none(),
             D::update)
        .def("encode", &LiveBattle::encode, D::encode)
        .def("record", &LiveBattle::record, D::record);
  }
  {
    using Py::Live::BuiltinPlayer;
    namespace D = Doc::BuiltinPlayer;
    // Keywords other than name and seed are collected in the kwargs and become the player's
    // options, so an option cannot itself be called name or seed.
    py::class_<BuiltinPlayer>(m, "BuiltinPlayer", D::about)
        .def(py::init<const std::string &, std::uint64_t, const py::kwargs &>(), py::arg("name"),
             py::arg("seed") = 0, D::init)
        .def_readonly("name", &BuiltinPlayer::name, D::name)
        .def("choose", &BuiltinPlayer::choose, py::arg("battle"), py::arg("player"), D::choose)
        .def_static("names", &BuiltinPlayer::names, D::names)
        .def_static("options", &BuiltinPlayer::options, py::arg("name"), D::options);
  }
  {
    using Py::Live::BattleStepper;
    namespace D = Doc::BattleStepper;
    namespace Frame = Encode::Battle::Columns::Frame;
    // opponent plays as player 2 and player as player 1. Everything after kw_only must be named,
    // so a fourth positional argument is a TypeError instead of silently filling player 1. Zero
    // threads means one for each core the process may use. The four observation columns go through
    // frame because they live inside one group, while the other arrays are fields of their own.
    py::class_<BattleStepper>(m, "BattleStepper", D::about)
        .def(py::init<std::size_t, std::size_t, std::optional<std::string>, std::optional<std::string>>(),
             py::arg("size"), py::arg("threads") = 0, py::arg("opponent") = py::none(), py::kw_only(),
             py::arg("player") = py::none(), D::init)
        .def("reset", &BattleStepper::reset, py::arg("seed") = 0, D::reset)
        .def("battle_seed", &BattleStepper::battle_seed, py::arg("index"), D::battle_seed)
        .def("step", &BattleStepper::step, py::arg("actions") = py::none(), D::step)
        .def_readonly("size", &BattleStepper::size, D::size)
        .def_property_readonly("threads", &BattleStepper::threads, D::threads)
        .def_readonly("opponent", &BattleStepper::opponent, D::opponent)
        .def_property_readonly("pokemon", frame<Frame::pokemon>, D::pokemon)
        .def_property_readonly("active", frame<Frame::active>, D::active)
        .def_property_readonly("hp", frame<Frame::hp>, D::hp)
        .def_property_readonly("choice_indices", frame<Frame::choice_indices>, D::choice_indices)
        .def_readonly("choices", &BattleStepper::choices, D::choices)
        .def_readonly("mask", &BattleStepper::mask, D::mask)
        .def_readonly("counts", &BattleStepper::counts, D::counts)
        .def_readonly("reward", &BattleStepper::reward, D::reward)
        .def_readonly("done", &BattleStepper::done, D::done)
        .def_readonly("result", &BattleStepper::result, D::result)
        .def_readonly("turn", &BattleStepper::turn, D::turn)
        .def_readonly("player", &BattleStepper::player, D::player);
  }
  // Runs last because each name is looked up on the module and must already be registered.
  for (const char *name : {"LiveBattle", "BuiltinPlayer", "BattleStepper"}) refuse_bare_new(m.attr(name));
}

}  // namespace Py::Module
