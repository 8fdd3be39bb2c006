// The interpreter check and failure behaviour of the module entry, driven
// with stand-in version strings inside an embedded interpreter.
#include <pybind11/embed.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "embedded_python.h"

namespace py = pybind11;

namespace Py::Module {
PyObject *init_module(const char *version);
bool python_version_matches(const char *version);
}  // namespace Py::Module

static int failures = 0;

static void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

static std::string import_error(const char *version) {
  PyObject *m = Py::Module::init_module(version);
  if (m) {
    Py_DECREF(m);
    return "";
  }
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  std::string out = type == PyExc_ImportError ? "ImportError: " : "other: ";
  PyObject *s = PyObject_Str(value);
  out += PyUnicode_AsUTF8(s);
  Py_XDECREF(s);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(tb);
  return out;
}

int main() {
  const auto python = Test::embedded_python();
  struct Case {
    const char *version;
    bool ok;
  } cases[] = {
      {"3.13.0 (main, Oct 1 2024) [GCC 12.2.0]", true},
      {"3.13", true},
      {"3.13.12", true},
      {"3.13+", true},
      {"3.12.1 (main)", false},
      {"3.130.0", false},
      {"3.131", false},
      {"3.1", false},
      {"", false},
  };
  // Types register once per interpreter, so only one accepted version can
  // build the module here; the others are checked on the version test alone.
  check(import_error(cases[0].version).empty(), cases[0].version);
  for (const auto &c : cases) {
    if (c.ok) {
      check(Py::Module::python_version_matches(c.version), c.version);
    } else {
      std::string err = import_error(c.version);
      std::string want = std::string(
                             "ImportError: Python version mismatch: module was compiled for "
                             "Python 3.13, but the interpreter version is incompatible: ") +
                         c.version + ".";
      check(err == want, c.version);
    }
  }
  // A body that throws fails the import with the exception's text.
  const std::string again = import_error(cases[0].version);
  check(again.rfind("ImportError: ", 0) == 0 && again.find("already registered") != std::string::npos,
        ("second init: " + again).c_str());
  std::printf("%s\n", failures ? "entry: FAILED" : "entry: ok");
  return failures ? 1 : 0;
}
