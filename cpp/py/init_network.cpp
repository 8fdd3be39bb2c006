// The native network evaluator.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>

#include "py/init.h"
#include "py/network.h"

namespace py = pybind11;

namespace Py::Module {

// Binds the evaluator class, which is built from a weight file and then run on batches of frames
// or on one live battle, and teaches pybind11 how to report a bad weight file. The translator is
// registered alongside the class so that a WeightsError leaving a bound call reaches Python as a
// ValueError.
void init_network(py::module_ &m) {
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
          "Rows evaluated at a time.")
      .def("evaluate_battle", &Py::Battle::NetworkEvaluator::evaluate_battle, py::arg("battle"),
           "One LiveBattle as the search's network leaf sees it: (value, policy), player 1's\n"
           "expected score and a [2, 9] float32 array of each player's policy over its legal\n"
           "choices (zero past them). Bench Pokémon seen before are not evaluated again.");
  // A weight file that is not this network's is a ValueError naming the cause.
  py::register_exception_translator([](std::exception_ptr p) {
    // Rethrowing is how the exception's type is found out. One that is not a WeightsError leaves
    // this lambda again, and pybind11 then offers it to the next translator.
    try {
      if (p) std::rethrow_exception(p);
    } catch (const network::WeightsError &e) {
      // Setting the Python error and returning normally tells pybind11 that the exception has been
      // dealt with.
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
}

}  // namespace Py::Module
