#pragma once

// NumPy arrays owned by the buffers: allocation, and taking one for writing.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "py/aligned.h"

// The buffers hold pybind11 objects, whose types are hidden; so are the buffers.
#define ZODIZADIVE_HIDDEN __attribute__((visibility("hidden")))

namespace Py {

template <typename T>
using Array = pybind11::array_t<T, pybind11::array::c_style>;

// Refuses, with std::length_error (a ValueError in Python), a shape whose
// bytes could not be addressed, as NumPy would, but naming the shape: a
// dimension of 2^63 or more would otherwise reach NumPy as a negative one.
// Zero dimensions are left out of the product, so a huge width with no rows
// is refused too.
inline void check_shape(const std::vector<std::size_t> &shape, std::size_t item) {
  std::size_t bytes = item;
  bool fits = true;
  for (std::size_t d : shape) {
    if (d > static_cast<std::size_t>(PTRDIFF_MAX)) fits = false;
    if (d == 0 || !fits) continue;
    if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) / d)
      fits = false;
    else
      bytes *= d;
  }
  if (fits) return;
  std::string text;
  for (std::size_t d : shape) text += (text.empty() ? "" : ", ") + std::to_string(d);
  throw std::length_error("an array of shape (" + text + ") does not fit in memory");
}

// A new C-contiguous array of the given shape, its data 64-byte aligned;
// contents not set. For buffers whose every row is written before it is read.
template <typename T>
Array<T> make_array(const std::vector<std::size_t> &shape) {
  check_shape(shape, sizeof(T));
  AlignedAllocation aligned;
  return Array<T>(std::vector<pybind11::ssize_t>(shape.begin(), shape.end()));
}

// A new C-contiguous array of zeros, its data 64-byte aligned. numpy.zeros
// takes its memory from calloc, so a large buffer costs nothing until its
// rows are written.
template <typename T>
Array<T> zeroed_array(const std::vector<std::size_t> &shape) {
  check_shape(shape, sizeof(T));
  AlignedAllocation aligned;
  pybind11::tuple dims(shape.size());
  std::size_t i = 0;
  for (std::size_t d : shape) dims[i++] = d;
  pybind11::object array = pybind11::module_::import("numpy").attr("zeros")(dims, pybind11::dtype::of<T>());
  return array.cast<Array<T>>();
}

// The data pointer of an array about to be written. Reads only the array's
// flags (no Python call, no reference count), so worker threads may use it.
template <typename T>
T *take(Array<T> &a) {
  if (!a.writeable()) throw std::domain_error("array is not writeable");
  return static_cast<T *>(a.mutable_data());
}

// An array's memory captured on the calling thread, so that worker threads
// write through it without touching the Python object. Instead of a pointer
// it carries the error to raise when Python made the array read-only,
// resized it in place so that it no longer holds the elements expected, or
// gave it strides under which row-major writes would land on other elements.
template <typename T>
struct Raw {
  T *data = nullptr;
  const char *error = nullptr;

  T *take() const {
    if (error) throw std::domain_error(error);
    return data;
  }
};

template <typename T, int Flags>
Raw<T> raw(pybind11::array_t<T, Flags> &a, std::size_t elements) {
  if (!a.writeable()) return {nullptr, "array is not writeable"};
  if (static_cast<std::size_t>(a.nbytes()) != elements * sizeof(T)) {
    return {nullptr, "array has been resized"};
  }
  if (!(a.flags() & pybind11::array::c_style)) return {nullptr, "array is not C-contiguous"};
  return {static_cast<T *>(a.mutable_data()), nullptr};
}

// Holds each array by a strong and a weak reference for as long as the
// result lives. NumPy refuses to resize an array in place while a weak
// reference to it exists (whatever refcheck says), so no Python code running
// while the interpreter lock is released can move the memory workers write;
// the strong one keeps the memory alive should the array be replaced.
inline void pin(pybind11::array &a, std::vector<pybind11::object> &held) {
  held.emplace_back(a);
  held.emplace_back(pybind11::weakref(a));
}

inline std::vector<pybind11::object> pin(std::initializer_list<pybind11::array *> arrays) {
  std::vector<pybind11::object> held;
  held.reserve(2 * arrays.size());
  for (pybind11::array *a : arrays) pin(*a, held);
  return held;
}

// Every element to zero, after taking the array for writing. Counted in
// bytes: Python may have reshaped or retyped the array in place, which keeps
// its byte length but not its element count.
template <typename T>
void zero(Array<T> &a) {
  std::memset(take(a), 0, static_cast<std::size_t>(a.nbytes()));
}

}  // namespace Py
