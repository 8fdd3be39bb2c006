#pragma once

// Buffer memory aligned to 64 bytes, so that frameworks that need it (XLA's
// CPU client takes a DLPack tensor without a copy only at that alignment)
// share the arrays instead of copying them. NumPy still owns each array and
// frees, resizes and zeroes it through the same allocator.

namespace Py {

// While one exists on this thread, NumPy allocates new arrays' data with the
// 64-byte-aligned allocator; the allocator in force before comes back when it
// goes. Needs the interpreter lock.
class AlignedAllocation {
 public:
  AlignedAllocation();
  ~AlignedAllocation();
  AlignedAllocation(const AlignedAllocation &) = delete;
  AlignedAllocation &operator=(const AlignedAllocation &) = delete;

 private:
  void *previous_;  // NumPy's handler capsule (a PyObject), or null
};

}  // namespace Py
