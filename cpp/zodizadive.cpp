// The module's entry point and its registration: the interpreter version
// check, the classes, functions and attributes in the order Python sees them,
// label tables turned into lists and the guard against bare __new__ calls.
// Behaviour lives in the folders below; this file only registers and converts.
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "encode/dims.h"
#include "encode/labels.h"
#include "encode/team_actions.h"
#include "py/arguments.h"
#include "py/constructed.h"
#include "py/docstrings.h"
#include "py/encoded_frames.h"
#include "py/frames.h"
#include "py/live.h"
#include "py/live_docstrings.h"
#include "py/network.h"
#include "py/output_buffer.h"
#include "py/read_battle_data.h"
#include "py/sample.h"
#include "py/sample_indexer.h"
#include "py/sample_seeded.h"
#include "py/trajectories.h"
#include "train/errors.h"

namespace py = pybind11;
namespace Doc = Py::Doc;
namespace Arg = Py::Arg;

ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::Frames)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::EncodedFrames)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Battle::OutputBuffer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::PKMN::SampleIndexer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Build::Trajectories)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::LiveBattle)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::BuiltinPlayer)
ZODIZADIVE_CONSTRUCTED_ONLY(Py::Live::BattleStepper)

namespace Py::PKMN {

// A label table's rows as strings, each up to its first NUL byte.
template <std::size_t N, std::size_t W>
std::vector<std::string> dim_labels_to_vec(const std::array<std::array<char, W>, N> &table) {
  std::vector<std::string> out;
  out.reserve(N);
  for (const auto &row : table) out.emplace_back(row.data(), ::strnlen(row.data(), W));
  return out;
}

// The stepper's observation array C, under the stepper's own docstring.
template <std::size_t C>
auto frame(const Py::Live::BattleStepper &s) {
  return py::reinterpret_borrow<Py::ArrayOf<Encode::Battle::Columns::frame[C].dtype>>(s.frame.arrays[C]);
}

bool python_version_matches(const char *version) {
  return std::strncmp(version, "3.13", 4) == 0 && !(version[4] >= '0' && version[4] <= '9');
}

// Cls.__new__(Cls) on its own (as copy and pickle call it) would hand Python
// an object whose C++ value was never constructed, and any use of it reads
// uninitialised memory. Cls(...) reaches the type's tp_new slot directly, so
// the slot is kept and only the attribute a direct call finds is replaced;
// Python subclasses still construct through it.
void refuse_bare_new(py::handle cls) {
  auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
  const newfunc slot = type->tp_new;
  py::object original = cls.attr("__new__");
  const std::string name = type->tp_name;
  cls.attr("__new__") = py::staticmethod(py::cpp_function(
      [type, original, name](py::handle klass, py::args, py::kwargs) -> py::object {
        if (klass.ptr() != reinterpret_cast<PyObject *>(type)) return original(klass);
        throw py::type_error(name + ".__new__() alone gives an unusable object; call " + name +
                             "(...) instead");
      },
      Doc::bare_new));
  type->tp_new = slot;
  PyType_Modified(type);
}

// pybind11's properties carry no name, so assigning to one said "property ''
// of 'X' object has no setter"; each is given the name it is registered under.
void name_properties(py::module_ &m) {
  const py::handle property = reinterpret_cast<PyObject *>(&PyProperty_Type);
  for (auto [_, cls] : m.attr("__dict__").cast<py::dict>()) {
    if (!PyType_Check(cls.ptr())) continue;
    for (auto [key, value] : cls.attr("__dict__").cast<py::dict>())
      if (py::isinstance(value, property) && value.attr("__name__").cast<std::string>().empty())
        value.attr("__name__") = key;
  }
}

void pybind11_init_zodizadive(py::module_ &m) {
  {
    using Py::Battle::Frames;
    namespace D = Doc::BattleFrames;
    py::class_<Frames> cls(m, "BattleFrames", D::about);
    cls.def(py::init<std::size_t>(), D::init)
        .def_static("from_bytes", &Frames::from_bytes, D::from_bytes)
        .def_readonly("size", &Frames::size, D::size);
    decltype(Frames::target)::define(cls, &Frames::target);
    decltype(Frames::state)::define(cls, &Frames::state);
  }
  {
    using Py::Battle::EncodedFrames;
    namespace D = Doc::EncodedBattleFrames;
    py::class_<EncodedFrames> cls(m, "EncodedBattleFrames", D::about);
    cls.def(py::init<std::size_t>(), D::init)
        .def("clear", &EncodedFrames::clear, D::clear)
        .def_static("from_bytes", &EncodedFrames::from_bytes, D::from_bytes)
        .def_readonly("size", &EncodedFrames::size, D::size);
    decltype(EncodedFrames::target)::define(cls, &EncodedFrames::target);
    decltype(EncodedFrames::frame)::define(cls, &EncodedFrames::frame);
  }
  {
    using Py::Battle::OutputBuffer;
    namespace D = Doc::OutputBuffer;
    py::class_<OutputBuffer>(m, "OutputBuffer", D::about)
        .def(py::init<std::size_t, std::size_t, std::size_t>(), py::arg("size"),
             py::arg("pokemon_out_dim") = Encode::Battle::pokemon_out_dim,
             py::arg("active_out_dim") = Encode::Battle::active_out_dim, D::init)
        .def_readonly("size", &OutputBuffer::size, D::size)
        .def_readonly("pokemon_out_dim", &OutputBuffer::pokemon_out_dim, D::pokemon_out_dim)
        .def_readonly("active_out_dim", &OutputBuffer::active_out_dim, D::active_out_dim)
        .def_readonly("pokemon", &OutputBuffer::pokemon, D::pokemon)
        .def_readonly("active_pokemon", &OutputBuffer::active_pokemon, D::active_pokemon)
        .def_readonly("sides", &OutputBuffer::sides, D::sides)
        .def_readonly("value", &OutputBuffer::value, D::value)
        .def_readonly("logit", &OutputBuffer::logit, D::logit)
        .def_readonly("policy_logit", &OutputBuffer::policy_logit, D::policy_logit)
        .def_readonly("policy", &OutputBuffer::policy, D::policy)
        .def("clear", &OutputBuffer::clear, D::clear);
  }
  py::class_<Py::PKMN::SampleIndexer>(m, "SampleIndexer", Doc::SampleIndexer::about)
      .def(py::init<>(), Doc::SampleIndexer::init)
      .def("get", &Py::PKMN::SampleIndexer::get, Doc::SampleIndexer::get)
      .def("prune", &Py::PKMN::SampleIndexer::prune, Doc::SampleIndexer::prune)
      .def("size", &Py::PKMN::SampleIndexer::size, Doc::SampleIndexer::size)
      .def("keep_states", &Py::PKMN::SampleIndexer::keep_states, py::kw_only(), py::arg("every"),
           py::arg("max_bytes"), Doc::SampleIndexer::keep_states)
      .def("state_bytes", &Py::PKMN::SampleIndexer::state_bytes, Doc::SampleIndexer::state_bytes);
  py::class_<Py::Build::Trajectories>(m, "BuildTrajectories", Doc::BuildTrajectories::about)
      .def(py::init<std::uint64_t>(), Doc::BuildTrajectories::init)
      .def_readonly("size", &Py::Build::Trajectories::size, Doc::BuildTrajectories::size)
      .def_readonly("action", &Py::Build::Trajectories::action, Doc::BuildTrajectories::action)
      .def_readonly("mask", &Py::Build::Trajectories::mask, Doc::BuildTrajectories::mask)
      .def_readonly("policy", &Py::Build::Trajectories::policy, Doc::BuildTrajectories::policy)
      .def_readonly("value", &Py::Build::Trajectories::value, Doc::BuildTrajectories::value)
      .def_readonly("score", &Py::Build::Trajectories::score, Doc::BuildTrajectories::score)
      .def_readonly("start", &Py::Build::Trajectories::start, Doc::BuildTrajectories::start)
      .def_readonly("end", &Py::Build::Trajectories::end, Doc::BuildTrajectories::end)
      .def("clear", &Py::Build::Trajectories::clear, Doc::BuildTrajectories::clear);
  for (const char *name :
       {"BattleFrames", "EncodedBattleFrames", "OutputBuffer", "SampleIndexer", "BuildTrajectories"})
    refuse_bare_new(m.attr(name));
  m.def("read_battle_data", &Py::PKMN::read_battle_data, py::arg("path"), Doc::read_battle_data);
  // Counts and the path list through Py::Arg, so that a wrong one is named.
  m.def(
      "read_build_trajectories",
      [](Py::Build::Trajectories &buffer, Arg::List<"paths"> paths, Arg::Count<"threads"> threads) {
        return Py::PKMN::read_build_trajectories(buffer, paths, threads);
      },
      Doc::read_build_trajectories);
  m.def(
      "sample",
      [](Py::Battle::EncodedFrames &frames, const Py::PKMN::SampleIndexer &indexer,
         Arg::Count<"threads"> threads, Arg::Count<"max_battle_length"> max_battle_length,
         Arg::Count<"min_iterations"> min_iterations) {
        return Py::PKMN::sample(frames, indexer, threads, max_battle_length, min_iterations);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::arg("threads"), py::arg("max_battle_length"),
      py::arg("min_iterations"), Doc::sample);
  // The team-building action tables.
  {
    py::list list;
    for (auto [s, move] : Encode::Build::OUTensorizer::SPECIES_MOVE_LIST)
      list.append(py::make_tuple(int(s), int(move)));
    m.attr("species_move_list") = list;
  }
  {
    py::list table;
    for (const auto &row : Encode::Build::OUTensorizer::SPECIES_MOVE_TABLE) {
      py::list entries;
      for (auto i : row) entries.append(int(i));
      table.append(entries);
    }
    m.attr("species_move_table") = table;
  }

  // The network dimensions.
  m.attr("pokemon_in_dim") = Encode::Battle::pokemon_in_dim;
  m.attr("active_in_dim") = Encode::Battle::active_in_dim;
  m.attr("pokemon_hidden_dim") = Encode::Battle::pokemon_hidden_dim;
  m.attr("pokemon_out_dim") = Encode::Battle::pokemon_out_dim;
  m.attr("active_hidden_dim") = Encode::Battle::active_hidden_dim;
  m.attr("active_out_dim") = Encode::Battle::active_out_dim;
  m.attr("side_out_dim") = Encode::Battle::side_out_dim;
  m.attr("hidden_dim") = Encode::Battle::hidden_dim;
  m.attr("value_hidden_dim") = Encode::Battle::value_hidden_dim;
  m.attr("policy_hidden_dim") = Encode::Battle::policy_hidden_dim;
  m.attr("policy_out_dim") = Encode::Battle::policy_out_dim;
  m.attr("build_policy_hidden_dim") = Encode::Build::build_policy_hidden_dim;
  m.attr("build_value_hidden_dim") = Encode::Build::build_value_hidden_dim;
  m.attr("build_max_actions") = Encode::Build::build_max_actions;

  // The feature label lists; the policy list ends with the filler's empty label.
  m.attr("active_dim_labels") = py::cast(dim_labels_to_vec(Encode::Battle::Active::dim_labels));
  m.attr("pokemon_dim_labels") = py::cast(dim_labels_to_vec(Encode::Battle::Pokemon::dim_labels));
  m.attr("active_pokemon_dim_labels") =
      py::cast(dim_labels_to_vec(Encode::Battle::ActivePokemon::dim_labels));
  {
    auto policy = dim_labels_to_vec(Encode::Battle::Policy::dim_labels);
    policy.emplace_back();
    m.attr("policy_dim_labels") = py::cast(policy);
  }

  // Registered after the original surface: sample with the interpreter lock
  // released, seeded.
  m.def(
      "sample_seeded",
      [](Py::Battle::EncodedFrames &frames, const Py::PKMN::SampleIndexer &indexer,
         Arg::Count<"threads"> threads, Arg::Count<"max_battle_length"> max_battle_length,
         Arg::Count<"min_iterations"> min_iterations, Arg::Count<"seed"> seed, int worker_niceness) {
        return Py::PKMN::sample_seeded(frames, indexer, threads, max_battle_length, min_iterations, seed,
                                       worker_niceness);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::kw_only(), py::arg("threads"),
      py::arg("max_battle_length"), py::arg("min_iterations"), py::arg("seed"),
      py::arg("worker_niceness") = 0, Doc::sample_seeded);

  // Live battles: one battle driven from Python, the built-in players,
  // and many battles stepped at once by worker threads.
  {
    using Py::Live::LiveBattle;
    namespace D = Doc::LiveBattle;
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
    py::class_<BattleStepper>(m, "BattleStepper", D::about)
        .def(py::init<std::size_t, std::size_t, std::optional<std::string>>(), py::arg("size"),
             py::arg("threads") = 0, py::arg("opponent") = py::none(), D::init)
        .def("reset", &BattleStepper::reset, py::arg("seed") = 0, D::reset)
        .def("battle_seed", &BattleStepper::battle_seed, py::arg("index"), D::battle_seed)
        .def("step", &BattleStepper::step, py::arg("actions"), D::step)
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
        .def_readonly("turn", &BattleStepper::turn, D::turn);
  }
  for (const char *name : {"LiveBattle", "BuiltinPlayer", "BattleStepper"}) refuse_bare_new(m.attr(name));
  m.def("check_battle_record", &Py::PKMN::check_battle_record, py::arg("record"), Doc::check_battle_record);

  // The frame buffers' arrays beside the targets and the targets themselves,
  // as (name, dtype, shape of a row): what a batch of encoded frames holds.
  m.attr("encoded_arrays") = decltype(Py::Battle::EncodedFrames::frame)::describe();
  m.attr("target_arrays") = decltype(Py::Battle::EncodedFrames::target)::describe();

  // A reader's failure is the RuntimeError it always was, its cause's name
  // now beside the text as `code`, so callers need not match messages.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const Train::Failure &e) {
      py::object error = py::reinterpret_borrow<py::object>(PyExc_RuntimeError)(e.what());
      error.attr("code") = Train::name(e.code);
      PyErr_SetObject(PyExc_RuntimeError, error.ptr());
    }
  });
  // Chosen turns instead of random ones: epochs, frame-uniform draws, rows
  // joined back to their records.
  m.def(
      "encode_turns",
      [](Py::Battle::EncodedFrames &frames, const Py::PKMN::SampleIndexer &indexer,
         const std::vector<Py::Path> &paths, const Py::PKMN::Int64s &file, const Py::PKMN::Int64s &record,
         const Py::PKMN::Int64s &turn, Arg::Count<"threads"> threads, int worker_niceness) {
        return Py::PKMN::encode_turns(frames, indexer, paths, file, record, turn, threads, worker_niceness);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::kw_only(), py::arg("paths"), py::arg("file"),
      py::arg("record"), py::arg("turn"), py::arg("threads"), py::arg("worker_niceness") = 0,
      Doc::encode_turns);

  py::class_<Py::Battle::NetworkEvaluator>(
      m, "NetworkEvaluator",
      "The battle network of a weight file (gen1_training.model.save_weights), evaluated natively.")
      .def(py::init<const std::string &, std::size_t>(), py::arg("path"), py::arg("batch") = 256,
           "Reads the weight file (ValueError naming a wrong name, shape or version);\n"
           "rows are evaluated `batch` at a time.")
      .def("evaluate", &Py::Battle::NetworkEvaluator::evaluate, py::arg("frames"), py::arg("out"),
           "Every row of frames (EncodedBattleFrames, a Loader batch: pokemon, active, hp,\n"
           "choice_indices, k) into the same rows of out, with the interpreter lock released.")
      .def_readonly("path", &Py::Battle::NetworkEvaluator::path, "The weight file read.")
      .def_property_readonly(
          "batch", [](const Py::Battle::NetworkEvaluator &e) { return e.evaluator->batch(); },
          "Rows evaluated at a time.");
  // A weight file that is not this network's is a ValueError naming the cause.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const network::WeightsError &e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
  m.attr("__version__") = ZODIZADIVE_VERSION;
  name_properties(m);
}

// The whole entry, with the interpreter's version string as a parameter so
// the check can be exercised with stand-in versions.
PyObject *init_module(const char *version) {
  if (!python_version_matches(version)) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, "
                 "but the interpreter version is incompatible: %s.",
                 "3.13", version);
    return nullptr;
  }
  static PyModuleDef def{};
  try {
    auto m = py::module_::create_extension_module("zodizadive", nullptr, &def);
    pybind11_init_zodizadive(m);
    return m.release().ptr();
  } catch (py::error_already_set &e) {
    py::raise_from(e, PyExc_ImportError, "initialization failed");
  } catch (const std::exception &e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
  return nullptr;
}

}  // namespace Py::PKMN

extern "C" PYBIND11_EXPORT PyObject *PyInit_zodizadive() { return Py::PKMN::init_module(Py_GetVersion()); }
