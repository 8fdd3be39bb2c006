#include "py/read_battle_data.h"

#include <optional>
#include <stdexcept>

#include "train/battle_file.h"

namespace py = pybind11;

namespace Py::PKMN {

py::list read_battle_data(const Path &path) {
  py::list records;
  std::optional<py::bytes> record;
  std::uint16_t count = 0;
  try {
    Train::Battle::scan_battle_file(
        path.bytes,
        [&](std::uint32_t size, std::uint16_t frames) {
          // Read straight into the bytes object: one copy per record.
          PyObject *raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
          if (!raw) {
            PyErr_Clear();
            throw std::runtime_error("Could not allocate bytes object!");
          }
          record = py::reinterpret_steal<py::bytes>(raw);
          count = frames;
          return reinterpret_cast<std::uint8_t *>(PyBytes_AS_STRING(raw));
        },
        [&] { records.append(py::make_tuple(std::move(*record), count)); });
  } catch (const Train::Battle::FileError &e) {
    throw Train::Failure(e.code, "read_battle_data: " + printable(e.what()));
  }
  return records;
}

std::vector<std::pair<std::uint64_t, std::uint16_t>> read_battle_headers(const Path &path) {
  std::vector<std::pair<std::uint64_t, std::uint16_t>> starts;
  std::uint64_t offset = 0;
  try {
    Train::Battle::scan_battle_file(
        path.bytes,
        [&](std::uint32_t size, std::uint16_t frames) -> std::uint8_t * {
          starts.emplace_back(offset, frames);
          offset += size;
          return nullptr;
        },
        [] {});
  } catch (const Train::Battle::FileError &e) {
    throw Train::Failure(e.code, "read_battle_data: " + printable(e.what()));
  }
  return starts;
}

}  // namespace Py::PKMN
