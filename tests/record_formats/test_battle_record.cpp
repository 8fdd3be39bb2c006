// The battle record's reader and writer: layout, count nibbles, zeroed
// policies past k, rejection of records whose bytes would lead the parser
// out of bounds, and the writer giving back the bytes the reader took.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "check.h"
#include "records/battle_record.h"

using CompressedFrames = records::battle::Record;
using Bytes = std::vector<std::uint8_t>;

static void put16(Bytes &b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
static void put32(Bytes &b, unsigned v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

static Bytes header(std::uint8_t result) {
  Bytes b(6, 0);
  for (int i = 0; i < 384; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  b.push_back(result);
  return b;
}

static void finish(Bytes &b) {
  const unsigned size = static_cast<unsigned>(b.size());
  std::memcpy(b.data(), &size, 4);  // little-endian host
}

// An update with m and n choices, counted in the header; policy entry j of
// player p is base + j, followed in the file by non-zero bytes the parser
// must not pick up.
static void update(Bytes &b, unsigned m, unsigned n, unsigned base) {
  if (++b[4] == 0) ++b[5];
  b.push_back(static_cast<std::uint8_t>((m - 1) | ((n - 1) << 4)));
  b.push_back(5);
  b.push_back(10);
  put32(b, 123456789);
  put16(b, 65535);
  put16(b, 32768);
  for (unsigned block = 0; block < 4; ++block) {
    const unsigned count = block < 2 ? m : n;
    for (unsigned j = 0; j < count; ++j) put16(b, base + 100 * block + j);
  }
}

static std::string error_of(const Bytes &b, std::size_t length) {
  CompressedFrames f{};
  try {
    f.read(b.data(), length);
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "";
}

int main() {
  {
    Bytes b = header(0x21);
    finish(b);
    CompressedFrames f{};
    f.read(b.data(), b.size());
    check::that(b.size() == 391 && f.updates.empty(), "391 bytes: no updates");
    check::that(f.result == 0x21 && f.battle[1] == 7 && f.battle[383] == static_cast<std::uint8_t>(383 * 7),
                "battle and result copied");
  }
  {
    Bytes b = header(1);
    update(b, 1, 1, 1000);  // counts byte 0x00: 19 bytes
    update(b, 2, 3, 2000);  // counts byte 0x21: 31 bytes
    update(b, 9, 9, 3000);
    finish(b);
    check::that(b.size() == 391 + 19 + 31 + 83, "update sizes");
    CompressedFrames f{};
    f.read(b.data(), b.size());
    check::that(f.updates.size() == 3, "three updates");
    const auto &u = f.updates[1];
    check::that(u.players[0].k == 2 && u.players[1].k == 3, "k from nibbles");
    check::that(u.players[0].choice == 5 && u.players[1].choice == 10, "choices");
    check::that(u.iterations == 123456789 && u.empirical_value == 65535 && u.nash_value == 32768,
                "iterations and values");
    check::that(u.players[0].empirical_policy[1] == 2001 && u.players[0].nash_policy[0] == 2100 &&
                    u.players[1].empirical_policy[2] == 2202 && u.players[1].nash_policy[2] == 2302,
                "policy blocks");
    bool zero = true;
    for (std::size_t j = 2; j < 9; ++j)
      zero &= u.players[0].empirical_policy[j] == 0 && u.players[0].nash_policy[j] == 0;
    for (std::size_t j = 3; j < 9; ++j)
      zero &= u.players[1].empirical_policy[j] == 0 && u.players[1].nash_policy[j] == 0;
    check::that(zero, "entries past k are zero");
    check::that(f.updates[2].players[1].nash_policy[8] == 3308, "nine choices");
    b[4] = 99;
    check::that(error_of(b, b.size()) == "header frame count 99 disagrees with the record's 3 updates",
                "frame count checked");
  }
  {
    Bytes ok = header(0);
    update(ok, 2, 2, 0);
    finish(ok);
    struct Case {
      const char *what;
      Bytes bytes;
      std::size_t length;
      const char *message;
    };
    std::vector<Case> cases;
    Bytes small = ok;
    std::memcpy(small.data(), "\x86\x01\0\0", 4);  // 390
    cases.push_back({"size below 391", small, small.size(), "record size 390 is below 391"});
    cases.push_back({"size past buffer", ok, ok.size() - 1, "record size 418 exceeds the 417 bytes given"});
    cases.push_back({"short header", ok, 3, "record of 3 bytes is shorter than its header"});
    Bytes big = header(0);
    update(big, 10, 1, 0);
    finish(big);
    cases.push_back({"count nibble 9", big, big.size(), "update 0 has 10 choices for a player, more than 9"});
    Bytes big2 = header(0);
    update(big2, 1, 16, 0);
    finish(big2);
    cases.push_back(
        {"count nibble 15", big2, big2.size(), "update 0 has 16 choices for a player, more than 9"});
    Bytes over = ok;
    update(over, 1, 1, 0);
    over.resize(over.size() - 1);  // last update cut short
    finish(over);
    cases.push_back({"overrun", over, over.size(), "update 1 overruns the record of 436 bytes"});
    for (const auto &c : cases) {
      const std::string got = error_of(c.bytes, c.length);
      check::that(got == c.message, std::string(c.what) + ": got '" + got + "'");
    }
  }
  {
    // The writer, fed what the reader took, gives the same bytes back.
    Bytes b = header(0x12);
    update(b, 1, 1, 1000);
    update(b, 2, 3, 2000);
    update(b, 9, 9, 3000);
    finish(b);
    CompressedFrames f{};
    f.read(b.data(), b.size());
    Bytes out = {7, 7};  // a record before this one stays as it is
    const std::size_t start = records::battle::begin(out, f.battle.data());
    for (const auto &u : f.updates) records::battle::append_update(out, u);
    const bool done =
        records::battle::finish(out.data() + start, out.size() - start, f.updates.size(), f.result);
    check::that(done && start == 2 && out[0] == 7 && out[1] == 7, "written after what the vector held");
    check::that(Bytes(out.begin() + 2, out.end()) == b, "written bytes are the bytes read");
    // A count beyond 16 bits has no header to hold it.
    Bytes copy = b;
    check::that(!records::battle::finish(copy.data(), copy.size(), 65536, 0) && copy == b,
                "65536 updates refused, nothing set");
  }
  return check::finish("record");
}
