#pragma once

// Positioned reads for the worker threads: no stdio buffer (so nothing is
// allocated per open) and no shared file position.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Descriptors of a set of files, each opened on its first use by whichever
// thread needs it and then shared: positioned reads carry no file position.
// All are closed when the set is destroyed, after the threads are done.
class Shared {
 public:
  explicit Shared(std::size_t n) : fds_(new std::atomic<int>[n]), sizes_(new std::int64_t[n]()), n_(n) {
    for (std::size_t i = 0; i < n; ++i) fds_[i].store(unopened, std::memory_order_relaxed);
  }
  ~Shared() {
    for (std::size_t i = 0; i < n_; ++i) {
      const int fd = fds_[i].load(std::memory_order_relaxed);
      if (fd >= 0) ::close(fd);
    }
  }
  Shared(const Shared &) = delete;
  Shared &operator=(const Shared &) = delete;

  // File i, opened from path as open_regular does the first time; -1 with
  // errno set (0 when it opened but is not a regular file) if it cannot be.
  // A failed open is not remembered: the next use tries again.
  int get(std::size_t i, const char *path) {
    int fd = fds_[i].load(std::memory_order_acquire);
    if (fd >= 0) return fd;
    struct stat st;
    errno = 0;
    fd = open_regular(path, &st);
    if (fd < 0) return -1;
    // Stored by every opener before its descriptor can be published (two
    // openers racing measured the same file), read after a descriptor is seen.
    __atomic_store_n(&sizes_[i], static_cast<std::int64_t>(st.st_size), __ATOMIC_RELEASE);
    int expected = unopened;
    if (!fds_[i].compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
      ::close(fd);  // another thread opened it first
      return expected;
    }
    return fd;
  }

  // The length file i had when it was opened (get must have succeeded).
  std::int64_t size(std::size_t i) const { return __atomic_load_n(&sizes_[i], __ATOMIC_ACQUIRE); }

 private:
  static constexpr int unopened = -2;
  std::unique_ptr<std::atomic<int>[]> fds_;
  std::unique_ptr<std::int64_t[]> sizes_;
  std::size_t n_;
};

}  // namespace Train::File
