#pragma once

// Splitting a battle data file into its records, without Python: the records
// are read into buffers the caller supplies, one per record.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "pkmn/bytes.h"
#include "train/battle_record.h"
#include "train/errors.h"
#include "train/file.h"

namespace Train::Battle {

using Train::message;

// A file that cannot be opened or breaks the record framing. The message
// carries no caller name; callers prefix their own.
struct FileError : Failure {
  using Failure::Failure;
  explicit FileError(Error e) : Failure(e, message(e)) {}
};

// Reads the records of the file at path in order. For each, buffer(size,
// frames) returns where the record's size bytes go (header included) or
// throws, or nullptr to skip the record's body unread (an index needs only
// the headers); done() is then called once the record is complete. Only each
// record's header is looked at: its size must be at least updates_offset and
// the file must hold all of it. A file too short for the size a header
// claims is refused before the buffer is asked for, so a damaged header
// cannot cost gigabytes of memory.
template <typename Buffer, typename Done>
void scan_battle_file(const std::string &path, Buffer &&buffer, Done &&done) {
  struct Closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
  };
  // Only regular files: a FIFO would block the open, and a directory or a
  // device has no length to check records against. A path with an embedded
  // NUL would silently name a different file.
  struct stat st{};
  const int fd = path.find('\0') == std::string::npos ? Train::File::open_regular(path.c_str(), &st) : -1;
  if (fd < 0)
    throw FileError(Error::failed_to_open_file,
                    std::string(message(Error::failed_to_open_file)) + ": " + path);
  std::unique_ptr<std::FILE, Closer> file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    throw FileError(Error::failed_to_open_file,
                    std::string(message(Error::failed_to_open_file)) + ": " + path);
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);

  // The file's length, looked up again before refusing a record, in case the
  // file has grown.
  auto known = static_cast<std::uint64_t>(st.st_size);
  auto too_short = [&](std::uint64_t end) {
    if (end <= known) return false;
    if (::fstat(fd, &st) == 0) known = static_cast<std::uint64_t>(st.st_size);
    return end > known;
  };

  std::uint8_t header[header_size];
  std::uint64_t offset = 0;  // of the current record's header
  bool skipped = false;
  for (;;) {
    const std::size_t got = std::fread(header, 1, Header::size_bytes, file.get());
    if (got == 0) {
      // A read error is not the end of the file.
      if (std::ferror(file.get())) throw FileError(Error::bad_offset_read);
      break;
    }
    if (got < Header::size_bytes) throw FileError(Error::bad_offset_read);
    if (std::fread(header + got, 1, header_size - got, file.get()) < header_size - got) {
      throw FileError(Error::bad_frame_count_read);
    }
    const auto [size, frames] = Header::at(header);
    if (size < updates_offset) throw FileError(Error::record_size_below_smallest, size_below_smallest(size));
    if (too_short(offset + size)) throw FileError(Error::bad_battle_buffer_read);
    try {
      check_size_limit(size);
    } catch (const Failure &e) {
      throw FileError(e.code, e.what());
    }
    std::uint8_t *body = buffer(size, frames);
    if (body) {
      std::memcpy(body, header, header_size);
      if (std::fread(body + header_size, 1, size - header_size, file.get()) < size - header_size) {
        throw FileError(Error::bad_battle_buffer_read);
      }
    } else {
      // Within the stream's buffer a forward seek costs no system call.
      if (std::fseek(file.get(), static_cast<long>(offset + size), SEEK_SET) != 0) {
        throw FileError(Error::bad_battle_buffer_read);
      }
      skipped = true;
    }
    done();
    offset += size;
  }
  // A skipped body was never read: a file cut short meanwhile shows only in
  // its length.
  if (skipped && ::fstat(fd, &st) == 0 && offset > static_cast<std::uint64_t>(st.st_size)) {
    throw FileError(Error::bad_battle_buffer_read);
  }
}

}  // namespace Train::Battle
