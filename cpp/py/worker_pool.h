#pragma once

// The module's layer over the thread pool (threads/pool.h) for sample,
// sample_seeded, encode_turns and read_build_trajectories: the waits that
// look at Ctrl-C and mind the interpreter lock (the row claims are
// sampling/rows.h). Each call supplies only its per-row work:
//
//   calling thread (interpreter lock)          pool threads (no Python)
//   ---------------------------------          ------------------------
//   inputs copied out of Python objects
//   arrays captured as raw memory (Raw)
//   bound_threads(threads, rows)
//   pool.start(task) ----------------------->  loop: draw a record, read it
//                                                    claim() the next row
//                                                    (a RowRun at a time)
//                                                    write the row in place
//                                              a failure: report_line(),
//                                                    errors + 1, all stop
//   wait: Ctrl-C looked at a few times a       the task returns
//   second (stop() raises errors, so every
//   task ends at its next draw)
//   rows filled, or 0 / an exception
//
// The interpreter lock stays held throughout for sample and
// read_build_trajectories, so no Python code runs while the threads write
// through raw pointers into arrays; the task has ended on every thread
// before a Ctrl-C handler (Python code, which could change those arrays)
// runs. A handler that raises (KeyboardInterrupt) ends the call with its
// exception; one that returns lets the job carry on, the task started anew.
// sample_seeded releases the lock instead, having pinned its arrays.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <string>

#include "threads/pool.h"

namespace Py {

// Why the pool could not start all its threads; empty when it could.
inline std::string start_failure(const Threads::Pool &pool) {
  if (!pool.start_error()) return {};
  try {
    std::rethrow_exception(pool.start_error());
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Runs task on every thread of pool with the interpreter lock held, Ctrl-C
// looked at a few times a second. stop() makes the task end at its next
// check; resume() undoes stop() and says whether the job should go on
// (false: it failed meanwhile).
template <typename Task, typename Stop, typename Resume>
void run_held(Threads::Pool &pool, Task &task, Stop &&stop, Resume &&resume) {
  for (;;) {
    bool interrupted = false;
    pool.start(task);
    const std::exception_ptr error = pool.wait(std::chrono::milliseconds(50), [&] {
      // Only whether it came: the handler is not run here.
      if (!interrupted && PyOS_InterruptOccurred()) {
        interrupted = true;
        stop();
      }
    });
    if (error) std::rethrow_exception(error);
    if (!interrupted) return;
    // Ctrl-C goes back to its handler, now that no task runs.
    PyErr_SetInterruptEx(SIGINT);
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
    if (!resume()) return;
  }
}

// The wait for a started task with the interpreter lock released (the
// caller released it). From the main thread, signals are looked at a few
// times a second with the lock taken for the look; when a handler raises,
// stop() is called and false returned with its exception set once the task
// has ended everywhere. Elsewhere (a loader's filling thread, where no
// handler runs) it just waits.
template <typename Stop>
bool wait_released(Threads::Pool &pool, bool main_thread, Stop &&stop) {
  bool interrupted = false;
  const auto every = main_thread ? std::chrono::nanoseconds(std::chrono::milliseconds(100))
                                 : std::chrono::nanoseconds(std::chrono::hours(1));
  const std::exception_ptr error = pool.wait(every, [&] {
    if (interrupted || !main_thread) return;
    pybind11::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      interrupted = true;
      stop();
    }
  });
  if (error) std::rethrow_exception(error);
  return !interrupted;
}

}  // namespace Py
