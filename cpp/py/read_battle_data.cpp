/*
 * Reads battle data files for Python and checks single records. Both readers drive the same scan
 * and differ in their callbacks: one hands it memory for each body and collects the records, the
 * other declines the bodies and adds up sizes to get offsets. File errors keep their code and get
 * one common prefix, while a faulty single record becomes a ValueError.
 */
#include "py/read_battle_data.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "train/battle_file.h"
#include "train/battle_record.h"

namespace py = pybind11;

namespace Py::Readers {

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
          // The failure travels as a C++ exception, so the pending Python error is cleared first.
          if (!raw) {
            PyErr_Clear();
            throw std::runtime_error("Could not allocate bytes object!");
          }
          // record takes over the only reference, which keeps the memory returned below alive
          // until the second callback moves the object into the list.
          record = py::reinterpret_steal<py::bytes>(raw);
          count = frames;
          return reinterpret_cast<std::uint8_t *>(PyBytes_AS_STRING(raw));
        },
        [&] { records.append(py::make_tuple(std::move(*record), count)); });
  } catch (const Train::Battle::FileError &e) {
    // The message may name a path whose bytes are not UTF-8, so it goes through printable before
    // it becomes Python text.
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
          // A record starts where the sizes before it end: sizes 100 and 250 give offsets 0 and
          // 100. The offset is stored before it is advanced, and the null pointer tells the scan
          // that no body is wanted.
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

void check_battle_record(const py::bytes &record) {
  const std::string_view bytes(record);
  const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
  std::size_t size = 0;
  try {
    // The walk itself does the checking and returns the size it covered, so the callback for each
    // update has nothing to do.
    size = Train::Battle::walk_updates(data, bytes.size(),
                                       [](std::size_t, std::size_t, std::size_t, std::size_t) {});
  } catch (const std::runtime_error &e) {
    throw py::value_error(e.what());
  }
  // Bytes past the size would be the start of another record.
  if (size != bytes.size()) {
    throw py::value_error("record size " + std::to_string(size) + " is not the " +
                          std::to_string(bytes.size()) + " bytes given");
  }
}

}  // namespace Py::Readers
