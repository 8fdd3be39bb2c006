// Team building: BuildTrajectories, read_build_trajectories and the action tables.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "encode/team_actions.h"
#include "py/arguments.h"
#include "py/docstrings.h"
#include "py/init.h"

namespace py = pybind11;

namespace Py::Module {

// Publishes a trajectory buffer class, the function that reads into it, and two action tables on
// the module. Python creates a buffer with one integer and hands it to read_build_trajectories
// along with paths and a thread count. The tables are copied into Python lists when this function
// runs, so later edits to those lists leave the C++ tables as they were.
void init_build(py::module_ &m) {
  namespace Doc = Py::Doc;
  namespace Arg = Py::Arg;
  // def_readonly stops Python from rebinding an attribute such as action; it does not freeze the
  // contents of the object behind it.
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
  // Needs the class registered above, since m.attr raises AttributeError for a name the module
  // lacks.
  refuse_bare_new(m.attr("BuildTrajectories"));
  // Counts and the path list through Py::Arg, so that a wrong one is named.
  m.def(
      "read_build_trajectories",
      [](Py::Build::Trajectories &buffer, Arg::List<"paths"> paths, Arg::Count<"threads"> threads) {
        // The buffer is taken by reference, so the reader works on the caller's own object.
        return Py::Readers::read_build_trajectories(buffer, paths, threads);
      },
      Doc::read_build_trajectories);
  // The team-building action tables.
  {
    py::list list;
    for (auto [s, move] : Encode::Build::OUTensorizer::SPECIES_MOVE_LIST)
      list.append(py::make_tuple(int(s), int(move)));
    m.attr("species_move_list") = list;
  }
  {
    py::list table;
    // Rows and entries keep their order and length, so table[i][j] in Python is entry j of row i
    // here.
    for (const auto &row : Encode::Build::OUTensorizer::SPECIES_MOVE_TABLE) {
      py::list entries;
      for (auto i : row) entries.append(int(i));
      table.append(entries);
    }
    m.attr("species_move_table") = table;
  }
}

}  // namespace Py::Module
