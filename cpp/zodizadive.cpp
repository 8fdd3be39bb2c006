// The module's entry point: the interpreter version check, then each area's
// registration (py/init.h) in the order Python sees the names, and the
// properties named. Behaviour lives in the folders below; the area files only
// register and convert.
#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <string>

#include "py/init.h"

namespace py = pybind11;

namespace Py::Module {

bool python_version_matches(const char *version) {
  return std::strncmp(version, "3.13", 4) == 0 && !(version[4] >= '0' && version[4] <= '9');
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
  init_frames(m);
  init_readers(m);
  init_build(m);
  init_tables(m);
  init_live(m);
  init_network(m);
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

}  // namespace Py::Module

extern "C" PYBIND11_EXPORT PyObject *PyInit_zodizadive() { return Py::Module::init_module(Py_GetVersion()); }
