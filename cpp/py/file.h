#pragma once

// Positioned reads for the worker threads: no stdio buffer (so nothing is
// allocated per open) and no shared file position.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace Py::File {

// Closes the descriptor, if one was opened, on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads exactly n bytes at offset unless the file ends first (or a read
// fails); returns the count read.
inline std::size_t read_at(int fd, std::uint8_t *out, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace Py::File
