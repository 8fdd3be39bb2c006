/*
 * Builds and keeps the record lists that the samplers draw from. get reads a file's headers on the
 * first request for its path and answers later ones from map, without looking at the file again.
 * map and order hold the same paths, so get adds to both and prune removes from both.
 */
#include "py/sample_indexer.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "py/read_battle_data.h"
#include "train/errors.h"

namespace py = pybind11;

namespace Py::Readers {

py::list SampleIndexer::get(const Path &file) {
  const std::string &path = file.bytes;
  if (auto it = map.find(path); it != map.end()) return it->second;
  // Checked before reading so a huge file is neither loaded nor indexed with
  // wrapped offsets; an unopenable path falls through to the reader's error.
  struct stat st{};
  // stat would stop at an embedded NUL and measure some other file, so such a path skips the
  // check.
  if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && st.st_size > max_file_size) {
    throw Train::Failure(Train::Error::file_too_large_to_index,
                         "SampleIndexer.get: file of " + std::to_string(st.st_size) +
                             " bytes is too large to index (at most " + std::to_string(max_file_size) +
                             " bytes)");
  }
  // Headers only: the bodies are skipped, never copied.
  const auto starts = read_battle_headers(file);
  py::list entry(starts.size());
  std::size_t i = 0;
  for (const auto &[at, frames] : starts) {
    // The file may have grown since it was measured.
    const auto offset = static_cast<std::int64_t>(at);
    if (offset > max_file_size) {
      throw Train::Failure(
          Train::Error::record_offset_beyond_32_bits,
          "SampleIndexer.get: record offset " + std::to_string(offset) + " does not fit in 32 bits");
    }
    // The list takes over the reference that release gives up.
    PyList_SET_ITEM(entry.ptr(), static_cast<Py_ssize_t>(i++),
                    py::make_tuple(static_cast<std::int32_t>(offset), frames).release().ptr());
  }
  // Reached only when every record has passed, so a throw above leaves the path unindexed.
  map.emplace(path, entry);
  order.push_back(path);
  return entry;
}

py::list SampleIndexer::paths() const {
  py::list out;
  for (const std::string &p : order) {
    auto text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(p.data(), static_cast<Py_ssize_t>(p.size())));
    if (!text) throw py::error_already_set();
    out.append(text);
  }
  return out;
}

// Paths match byte for byte; an empty list drops everything.
void SampleIndexer::prune(const std::vector<Path> &paths) {
  for (auto it = map.begin(); it != map.end();) {
    if (std::none_of(paths.begin(), paths.end(), [&](const Path &p) { return p.bytes == it->first; })) {
      // it->first belongs to the map node, so the node goes last.
      states.drop(it->first);
      converted.erase(it->first);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  // Later files move up: with b pruned from a, b, c, file c goes from place 2 to 1.
  std::erase_if(order, [this](const std::string &p) { return !map.count(p); });
}

}  // namespace Py::Readers
