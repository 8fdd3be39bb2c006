// Module entry and registration. This file only registers and converts; the
// behaviour lives in the subsystem folders.
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>

#include "encode/build.h"
#include "encode/dims.h"
#include "py/build.h"
#include "py/read_battle_data.h"
#include "py/sample_indexer.h"

namespace py = pybind11;

namespace Py::PKMN {

bool python_version_matches(const char *version) {
  return std::strncmp(version, "3.13", 4) == 0 && !(version[4] >= '0' && version[4] <= '9');
}

void pybind11_init_zodizadive(py::module_ &m) {
  // 1. BattleFrames
  // 2. EncodedBattleFrames
  // 3. OutputBuffer
  // 4. SampleIndexer
  py::class_<Py::PKMN::SampleIndexer>(m, "SampleIndexer")
      .def(py::init<>())
      .def("get", &Py::PKMN::SampleIndexer::get)
      .def("prune", &Py::PKMN::SampleIndexer::prune)
      .def("size", &Py::PKMN::SampleIndexer::size);
  // 5. BuildTrajectories
  py::class_<Py::Build::Trajectories>(m, "BuildTrajectories")
      .def(py::init<std::uint64_t>())
      .def_readonly("size", &Py::Build::Trajectories::size)
      .def_readonly("action", &Py::Build::Trajectories::action)
      .def_readonly("mask", &Py::Build::Trajectories::mask)
      .def_readonly("policy", &Py::Build::Trajectories::policy)
      .def_readonly("value", &Py::Build::Trajectories::value)
      .def_readonly("score", &Py::Build::Trajectories::score)
      .def_readonly("start", &Py::Build::Trajectories::start)
      .def_readonly("end", &Py::Build::Trajectories::end)
      .def("clear", &Py::Build::Trajectories::clear);
  // 6. read_battle_data
  m.def("read_battle_data", &Py::PKMN::read_battle_data, py::arg("path"));
  // 7. read_build_trajectories
  m.def("read_build_trajectories", &Py::PKMN::read_build_trajectories);
  // 8. sample
  // 9. species_move_list
  {
    py::list list;
    for (auto [s, move] : Encode::Build::OUTensorizer::SPECIES_MOVE_LIST) list.append(py::make_tuple(int(s), int(move)));
    m.attr("species_move_list") = list;
  }
  // 10. species_move_table
  {
    py::list table;
    for (const auto &row : Encode::Build::OUTensorizer::SPECIES_MOVE_TABLE) {
      py::list entries;
      for (auto i : row) entries.append(int(i));
      table.append(entries);
    }
    m.attr("species_move_table") = table;
  }

  // 11. The fourteen integer constants.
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

  // 12. Label lists.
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

extern "C" PYBIND11_EXPORT PyObject *PyInit_zodizadive() {
  return Py::PKMN::init_module(Py_GetVersion());
}
