// The interpreter the native tests embed, started as the Python the build was
// configured with (CMake's Python_EXECUTABLE, normally the checkout's .venv).
// Python then reads that environment's pyvenv.cfg as running it would, so the
// environment's site-packages, NumPy among them, are on sys.path without
// PYTHONPATH, wherever the test binary is run from.
#pragma once

#include <pybind11/embed.h>

#include <stdexcept>
#include <string>

#ifndef ZODIZADIVE_TEST_PYTHON
#error "ZODIZADIVE_TEST_PYTHON must name the interpreter the build was configured with"
#endif

namespace Test {

inline pybind11::scoped_interpreter embedded_python() {
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.parse_argv = 0;
  PyStatus status = PyConfig_SetBytesString(&config, &config.executable, ZODIZADIVE_TEST_PYTHON);
  if (PyStatus_Exception(status)) {
    PyConfig_Clear(&config);
    throw std::runtime_error(std::string("cannot configure the interpreter as ") + ZODIZADIVE_TEST_PYTHON);
  }
  return pybind11::scoped_interpreter(&config);  // which consumes config
}

}  // namespace Test
