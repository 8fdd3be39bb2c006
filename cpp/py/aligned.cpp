#include "py/aligned.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Py {
namespace {

constexpr std::size_t alignment = 64;
// Room to move the block to a 64-byte boundary and keep the start of the
// underlying allocation just before it.
constexpr std::size_t slack = alignment + sizeof(void *);

void *align(void *raw) {
  if (!raw) return nullptr;
  auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void *);
  at = (at + alignment - 1) & ~(alignment - 1);
  std::memcpy(reinterpret_cast<void *>(at - sizeof(void *)), &raw, sizeof raw);
  return reinterpret_cast<void *>(at);
}

void *raw_of(void *p) {
  void *raw;
  std::memcpy(&raw, static_cast<char *>(p) - sizeof raw, sizeof raw);
  return raw;
}

void *aligned_malloc(void *, std::size_t size) { return align(std::malloc(size + slack)); }

void *aligned_calloc(void *, std::size_t n, std::size_t item) {
  if (item != 0 && n > (SIZE_MAX - slack) / item) return nullptr;
  // calloc's pages stay untouched (and free) until written.
  return align(std::calloc(n * item + slack, 1));
}

void *aligned_realloc(void *, void *p, std::size_t size) {
  if (!p) return aligned_malloc(nullptr, size);
  void *raw = raw_of(p);
  const auto before = static_cast<std::size_t>(static_cast<char *>(p) - static_cast<char *>(raw));
  void *moved = std::realloc(raw, size + slack);
  if (!moved) return nullptr;
  void *out = align(moved);
  const auto after = static_cast<std::size_t>(static_cast<char *>(out) - static_cast<char *>(moved));
  // The old offset may not be 64-aligned in the new block: shift the data.
  // Both ranges lie inside the new block of size + slack bytes.
  if (after != before) {
    std::memmove(out, static_cast<char *>(moved) + before, size);
    std::memcpy(static_cast<char *>(out) - sizeof moved, &moved, sizeof moved);
  }
  return out;
}

void aligned_free(void *, void *p, std::size_t) {
  if (p) std::free(raw_of(p));
}

// NumPy's allocator struct (NEP 49, version 1), laid out as NumPy's headers
// declare it.
struct Allocator {
  void *ctx;
  void *(*malloc)(void *, std::size_t);
  void *(*calloc)(void *, std::size_t, std::size_t);
  void *(*realloc)(void *, void *, std::size_t);
  void (*free)(void *, void *, std::size_t);
};
struct Handler {
  char name[127];
  std::uint8_t version;
  Allocator allocator;
};

Handler handler{
    "zodizadive_aligned_64", 1, {nullptr, aligned_malloc, aligned_calloc, aligned_realloc, aligned_free}};

// PyDataMem_SetHandler: slot 304 of NumPy's C API table (stable since NumPy
// 1.22), found the way pybind11 finds its own entries.
using SetHandler = PyObject *(*)(PyObject *);

SetHandler set_handler() {
  static SetHandler fn = [] {
    pybind11::module_ m = pybind11::module_::import("numpy._core.multiarray");
    auto capsule = m.attr("_ARRAY_API");
    void **api = static_cast<void **>(PyCapsule_GetPointer(capsule.ptr(), nullptr));
    if (!api) throw pybind11::error_already_set();
    return reinterpret_cast<SetHandler>(api[304]);
  }();
  return fn;
}

PyObject *capsule() {
  static PyObject *c = [] {
    PyObject *made = PyCapsule_New(&handler, "mem_handler", nullptr);
    if (!made) throw pybind11::error_already_set();
    return made;  // kept for the life of the process, as arrays made with it may be
  }();
  return c;
}

}  // namespace

AlignedAllocation::AlignedAllocation() {
  previous_ = set_handler()(capsule());
  if (!previous_) throw pybind11::error_already_set();
}

AlignedAllocation::~AlignedAllocation() {
  PyObject *mine = set_handler()(static_cast<PyObject *>(previous_));
  Py_XDECREF(mine);
  Py_XDECREF(static_cast<PyObject *>(previous_));
}

}  // namespace Py
