// The battle data file reader on arbitrary files (written to a memory file
// and opened by path). It either splits the whole file into records that
// are its bytes back to back, or stops with one of its errors after a prefix
// of such records; it never asks for a buffer larger than what is left of
// the file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz.h"
#include "train/battle_file.h"

namespace {

int memory_file() {
  static const int fd = ::memfd_create("fuzz_battle_file", 0);
  FUZZ_REQUIRE(fd >= 0);
  return fd;
}

bool known_error(const std::string &what) {
  return what == "bad offset read" || what == "bad frame count read" || what == "bad battle buffer read" ||
         what.rfind("record size ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  const int fd = memory_file();
  FUZZ_REQUIRE(::ftruncate(fd, 0) == 0);
  FUZZ_REQUIRE(::pwrite(fd, data, length, 0) == static_cast<ssize_t>(length));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  struct Record {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size;
    std::uint16_t frames;
  };
  std::vector<Record> records;
  std::size_t offset = 0;  // end of the records completed
  bool pending = false;
  bool complete = true;
  try {
    Train::Battle::scan_battle_file(
        path,
        [&](std::uint32_t size, std::uint16_t frames) {
          FUZZ_REQUIRE(!pending);
          FUZZ_REQUIRE(size >= Train::Battle::updates_offset && size <= length - offset);
          pending = true;
          records.push_back({Fuzz::block<std::uint8_t>(size, 0xA5), size, frames});
          return records.back().bytes.get();
        },
        [&] {
          FUZZ_REQUIRE(pending);
          pending = false;
          offset += records.back().size;
        });
  } catch (const Train::Battle::FileError &e) {
    FUZZ_REQUIRE(known_error(e.what()));
    complete = false;
  }
  if (pending) records.pop_back();  // the buffer of the record that failed

  std::size_t at = 0;
  for (const Record &r : records) {
    FUZZ_REQUIRE(r.size == PKMN::Bytes::u32(data + at));
    FUZZ_REQUIRE(r.frames == PKMN::Bytes::u16(data + at + 4));
    FUZZ_REQUIRE(std::memcmp(r.bytes.get(), data + at, r.size) == 0);
    at += r.size;
  }
  FUZZ_REQUIRE(at == offset);
  if (complete)
    FUZZ_REQUIRE(at == length);
  else
    FUZZ_REQUIRE(at < length);
  return 0;
}
