#pragma once

// Positioned reads for the worker threads: no stdio buffer (so nothing is
// allocated per open) and no shared file position.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Train::File {

// Closes the descriptor, if one was opened, on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a regular file for reading, or returns -1 with errno set (0 when
// the path names something other than a regular file). Opened non-blocking
// so that a FIFO (which would wait for a writer, with the interpreter lock
// held) or a device fails at once instead; regular files ignore the flag.
// The file's status is left in *st.
inline int open_regular(const char *path, struct stat *st) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const bool stat_failed = ::fstat(fd, st) != 0;
  if (stat_failed || !S_ISREG(st->st_mode)) {
    const int err = stat_failed ? errno : 0;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// ": " and the system's reason when errno says the process ran out of
// something (descriptors, memory), which the fixed message alone would hide;
// empty otherwise. Safe on worker threads.
inline std::string exhaustion(int err) {
  if (err != EMFILE && err != ENFILE && err != ENOMEM) return {};
  char text[128];
  return std::string(": ") + ::strerror_r(err, text, sizeof text);
}

// Reads exactly n bytes at offset unless the file ends first (or a read
// fails); returns the count read.
inline std::size_t read_at(int fd, std::uint8_t *out, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace Train::File
