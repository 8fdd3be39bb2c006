// The battle data readers: the index, the samplers, encode_turns, the record check, and
// the translation of a reader's failure into the RuntimeError with its code.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <string>
#include <vector>

#include "py/arguments.h"
#include "py/docstrings.h"
#include "py/init.h"
#include "train/errors.h"

namespace py = pybind11;

namespace Py::Module {

void init_readers(py::module_ &m) {
  namespace Doc = Py::Doc;
  namespace Arg = Py::Arg;
  py::class_<Py::Readers::SampleIndexer>(m, "SampleIndexer", Doc::SampleIndexer::about)
      .def(py::init<>(), Doc::SampleIndexer::init)
      .def("get", &Py::Readers::SampleIndexer::get, Doc::SampleIndexer::get)
      .def("prune", &Py::Readers::SampleIndexer::prune, Doc::SampleIndexer::prune)
      .def("size", &Py::Readers::SampleIndexer::size, Doc::SampleIndexer::size)
      .def("keep_states", &Py::Readers::SampleIndexer::keep_states, py::kw_only(), py::arg("every"),
           py::arg("max_bytes"), Doc::SampleIndexer::keep_states)
      .def("state_bytes", &Py::Readers::SampleIndexer::state_bytes, Doc::SampleIndexer::state_bytes)
      .def("paths", &Py::Readers::SampleIndexer::paths, Doc::SampleIndexer::paths);
  refuse_bare_new(m.attr("SampleIndexer"));
  m.def("read_battle_data", &Py::Readers::read_battle_data, py::arg("path"), Doc::read_battle_data);
  m.def(
      "sample",
      [](Py::Battle::EncodedFrames &frames, const Py::Readers::SampleIndexer &indexer,
         Arg::Count<"threads"> threads, Arg::Count<"max_battle_length"> max_battle_length,
         Arg::Count<"min_iterations"> min_iterations) {
        return Py::Readers::sample(frames, indexer, threads, max_battle_length, min_iterations);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::arg("threads"), py::arg("max_battle_length"),
      py::arg("min_iterations"), Doc::sample);
  // Registered after the original surface: sample with the interpreter lock
  // released, seeded.
  m.def(
      "sample_seeded",
      [](Py::Battle::EncodedFrames &frames, const Py::Readers::SampleIndexer &indexer,
         Arg::Count<"threads"> threads, Arg::Count<"max_battle_length"> max_battle_length,
         Arg::Count<"min_iterations"> min_iterations, Arg::Count<"seed"> seed, int worker_niceness) {
        return Py::Readers::sample_seeded(frames, indexer, threads, max_battle_length, min_iterations, seed,
                                          worker_niceness);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::kw_only(), py::arg("threads"),
      py::arg("max_battle_length"), py::arg("min_iterations"), py::arg("seed"),
      py::arg("worker_niceness") = 0, Doc::sample_seeded);

  m.def("check_battle_record", &Py::Readers::check_battle_record, py::arg("record"),
        Doc::check_battle_record);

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
      [](Py::Battle::EncodedFrames &frames, const Py::Readers::SampleIndexer &indexer,
         const std::vector<Py::Path> &paths, const Py::Readers::Int64s &file,
         const Py::Readers::Int64s &record, const Py::Readers::Int64s &turn, Arg::Count<"threads"> threads,
         int worker_niceness) {
        return Py::Readers::encode_turns(frames, indexer, paths, file, record, turn, threads,
                                         worker_niceness);
      },
      py::arg("encoded_frames"), py::arg("indexer"), py::kw_only(), py::arg("paths"), py::arg("file"),
      py::arg("record"), py::arg("turn"), py::arg("threads"), py::arg("worker_niceness") = 0,
      Doc::encode_turns);
}

}  // namespace Py::Module
