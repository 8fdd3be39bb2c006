/*
 * Parses a bytes object into a compressed record for a frame buffer, and refuses one with more
 * updates than the buffer has rows. A record with exactly as many updates as the capacity fits.
 */
#include "py/record_rows.h"

namespace Py::Battle {

Train::Battle::CompressedFrames parse_record(const pybind11::bytes &data, std::size_t capacity,
                                             const char *caller) {
  char *bytes = nullptr;
  Py_ssize_t length = 0;
  // Gives a pointer into the bytes object, not a copy. As the length is asked for too, zero bytes
  // inside the record are accepted.
  if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &length) != 0) {
    throw pybind11::error_already_set();
  }
  Train::Battle::CompressedFrames record;
  try {
    record.read(reinterpret_cast<const std::uint8_t *>(bytes), static_cast<std::size_t>(length));
  } catch (const Train::Failure &e) {
    throw Train::Failure(e.code, std::string(caller) + ": " + e.what());
  }
  // Checked before the replay so that nothing is written for a record that
  // does not fit.
  if (record.updates.size() > capacity) {
    throw std::runtime_error(std::string(caller) + ": record has " + std::to_string(record.updates.size()) +
                             " updates, more than the capacity of " + std::to_string(capacity) + " frames");
  }
  return record;
}

}  // namespace Py::Battle
