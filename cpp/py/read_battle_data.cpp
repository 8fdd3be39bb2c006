#include "py/read_battle_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "py/file.h"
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
  // Only regular files: a FIFO would block the open, and a directory or a
  // device has no size to check records against. A path with an embedded
  // NUL would silently name a different file.
  struct stat st {};
  const int fd = path.find('\0') == std::string::npos ? File::open_regular(path.c_str(), &st) : -1;
  if (fd < 0) fail("Failed to open file: " + path);
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    fail("Failed to open file: " + path);
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
  // Records are checked against the bytes left before their bytes object is
  // made, so a corrupt size field never costs an allocation of up to 4 GiB.
  auto file_size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t position = 0;

  py::list records;
  std::uint8_t header[header_size];
  for (;;) {
    const std::size_t got = std::fread(header, 1, 4, file.get());
    if (got == 0) {
      // A read error is not the end of the file.
      if (std::ferror(file.get())) fail("bad offset read");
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
    if (size > file_size - std::min(position, file_size)) {
      // The file may have grown since it was measured.
      if (::fstat(fd, &st) == 0) file_size = static_cast<std::uint64_t>(st.st_size);
      if (size > file_size - std::min(position, file_size)) fail("bad battle buffer read");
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
    position += size;
    records.append(py::make_tuple(std::move(record), frames));
  }
  return records;
}

}  // namespace Py::PKMN
