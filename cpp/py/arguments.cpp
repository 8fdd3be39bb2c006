/*
 * Builds the TypeErrors that the argument casters raise, each naming the argument and quoting the
 * rejected value in shortened form.
 */
#include "py/arguments.h"

namespace py = pybind11;

namespace Py::Arg {

std::string describe(py::handle value) {
  std::string text = py::repr(value);
  // 57 kept plus three dots makes 60, so the result never exceeds the limit tested.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

void wrong_type(const char *name, const char *expected, py::handle value) {
  // Filled for a lone str or bytes, but shown only when the expected text matches "a list of
  // paths" exactly; rewording that in the caster would drop the hint.
  std::string hint;
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) hint = " (one path is written [path])";
  throw py::type_error(std::string(name) + " must be " + expected + ", not " + Py_TYPE(value.ptr())->tp_name +
                       " " + describe(value) + (std::string(expected) == "a list of paths" ? hint : ""));
}

// TypeError, as pybind11's casters raised for these before: callers catch it.
void negative(const char *name, py::handle value) {
  throw py::type_error(std::string(name) + " must be 0 or more, not " + describe(value));
}

void too_large(const char *name, py::handle value) {
  throw py::type_error(std::string(name) + " must be below 2**64, not " + describe(value));
}

}  // namespace Py::Arg
