#pragma once

// File-system paths from Python: whatever os.fsencode takes (str, encoded
// with the file system encoding and its error handler, so any name the
// system can hold, bytes, or os.PathLike), and bytearray, as the bytes the
// system calls are given.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace Py {

struct Path {
  std::string bytes;
};

// The bytes of a path object, or false (no Python error left set) for
// anything that is not one. A NUL byte is kept, for the caller to refuse.
inline bool path_bytes(PyObject *item, std::string &out) {
  namespace py = pybind11;
  if (PyByteArray_Check(item)) {
    out.assign(PyByteArray_AsString(item), static_cast<std::size_t>(PyByteArray_Size(item)));
    return true;
  }
  py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(item));
  if (path && PyUnicode_Check(path.ptr())) {
    path = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
  }
  if (!path || !PyBytes_Check(path.ptr())) {
    PyErr_Clear();
    return false;
  }
  out.assign(PyBytes_AS_STRING(path.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(path.ptr())));
  return true;
}

// Text for a message that names a path: its bytes where they are UTF-8,
// backslash escapes where they are not, so the message itself always decodes.
inline std::string printable(const std::string &text) {
  PyObject *decoded =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace");
  if (!decoded) {
    PyErr_Clear();
    return text;
  }
  Py_ssize_t n = 0;
  const char *utf8 = PyUnicode_AsUTF8AndSize(decoded, &n);
  std::string out = utf8 ? std::string(utf8, static_cast<std::size_t>(n)) : text;
  if (!utf8) PyErr_Clear();
  Py_DECREF(decoded);
  return out;
}

}  // namespace Py

namespace pybind11::detail {
template <>
struct type_caster<Py::Path> {
  PYBIND11_TYPE_CASTER(Py::Path, const_name("os.PathLike | str | bytes"));
  bool load(handle src, bool) { return src && Py::path_bytes(src.ptr(), value.bytes); }
};
}  // namespace pybind11::detail
