#pragma once

// Argument types whose conversion failures name the argument. pybind11's own
// casters answer a negative count or a str for a list with "incompatible
// function arguments" and every overload's signature; these raise TypeError
// (as those did) saying which argument is wrong and why. The names they show
// in signatures are those of the casters they stand in for.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Py::Arg {

// A string literal as a template argument: the argument's name.
template <std::size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

std::string describe(pybind11::handle value);  // repr, shortened

// A count of 0 or more (threads, lengths, seeds).
template <Name name>
struct Count {
  std::uint64_t value = 0;
  operator std::uint64_t() const { return value; }
};

// A list of paths, as the trajectory reader takes it.
template <Name name>
struct List {
  pybind11::list value;
  operator pybind11::list() const { return value; }
};

[[noreturn]] void wrong_type(const char *name, const char *expected, pybind11::handle value);
[[noreturn]] void negative(const char *name, pybind11::handle value);
[[noreturn]] void too_large(const char *name, pybind11::handle value);

}  // namespace Py::Arg

namespace pybind11::detail {

template <Py::Arg::Name arg>
struct type_caster<Py::Arg::Count<arg>> {
  PYBIND11_TYPE_CASTER(Py::Arg::Count<arg>, io_name("typing.SupportsInt | typing.SupportsIndex", "int"));

  bool load(handle src, bool) {
    // As the integer caster: ints and objects with __index__, never floats.
    if (!src || PyFloat_Check(src.ptr()) || !(PyLong_Check(src.ptr()) || PyIndex_Check(src.ptr())))
      Py::Arg::wrong_type(arg.text, "an int", src);
    auto number = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
    if (!number) throw error_already_set();
    const int sign = PyObject_RichCompareBool(number.ptr(), int_(0).ptr(), Py_LT);
    if (sign < 0) throw error_already_set();
    if (sign) Py::Arg::negative(arg.text, src);
    const unsigned long long v = PyLong_AsUnsignedLongLong(number.ptr());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
      Py::Arg::too_large(arg.text, src);
    }
    value.value = v;
    return true;
  }
};

template <Py::Arg::Name arg>
struct type_caster<Py::Arg::List<arg>> {
  PYBIND11_TYPE_CASTER(Py::Arg::List<arg>, const_name("list"));

  bool load(handle src, bool) {
    if (!src || !PyList_Check(src.ptr())) Py::Arg::wrong_type(arg.text, "a list of paths", src);
    value.value = reinterpret_borrow<list>(src);
    return true;
  }
};

}  // namespace pybind11::detail
