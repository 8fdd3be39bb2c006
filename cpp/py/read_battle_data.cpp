#include "py/read_battle_data.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "train/battle.h"

namespace py = pybind11;

namespace Py::PKMN {
namespace {

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error("read_battle_data: " + what);
}

}  // namespace

py::list read_battle_data(const std::string &path) {
  using namespace Train::Battle;
  // A path with an embedded NUL would silently name a different file.
  std::unique_ptr<std::FILE, FileCloser> file(
      path.find('\0') == std::string::npos ? std::fopen(path.c_str(), "rb") : nullptr);
  if (!file) fail("Failed to open file: " + path);
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);

  py::list records;
  std::uint8_t header[header_size];
  for (;;) {
    const std::size_t got = std::fread(header, 1, 4, file.get());
    if (got == 0) {
      // A directory opens but cannot be read; report it as unopenable.
      if (std::ferror(file.get())) fail("Failed to open file: " + path);
      break;
    }
    if (got < 4) fail("bad offset read");
    if (std::fread(header + 4, 1, 2, file.get()) < 2) fail("bad frame count read");
    const std::uint32_t size = ::PKMN::Bytes::u32(header);
    const std::uint16_t frames = ::PKMN::Bytes::u16(header + 4);
    // Anything shorter cannot hold a battle, and a size below 6 would make the
    // next header overlap this one.
    if (size < updates_offset) {
      fail("record size " + std::to_string(size) + " is below " + std::to_string(updates_offset));
    }
    // Read straight into the bytes object: one copy per record.
    PyObject *raw = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (!raw) {
      PyErr_Clear();
      throw std::runtime_error("Could not allocate bytes object!");
    }
    py::bytes record = py::reinterpret_steal<py::bytes>(raw);
    auto *body = reinterpret_cast<std::uint8_t *>(PyBytes_AS_STRING(raw));
    std::memcpy(body, header, header_size);
    if (std::fread(body + header_size, 1, size - header_size, file.get()) < size - header_size) {
      fail("bad battle buffer read");
    }
    records.append(py::make_tuple(std::move(record), frames));
  }
  return records;
}

}  // namespace Py::PKMN
