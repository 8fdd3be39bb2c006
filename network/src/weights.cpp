// The weight file: an uncompressed .npz (a zip of .npy arrays) as numpy.savez
// writes it, zip64 fields included. Read whole; it is well under a megabyte.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "encode/dims.h"
#include "layout.h"
#include "network/network.h"

namespace network {

namespace {

// One array of the file. `data` points into the Reader's bytes and owns nothing, so an Array must
// not outlive its Reader.
struct Array {
  std::string descr;
  std::vector<std::size_t> shape;
  const unsigned char *data = nullptr;
  std::size_t bytes = 0;
};

// Holds the whole file and finds the arrays in it. Numbers in the zip records are read through
// get(), which checks their range first, and errors go through fail(), which puts the path before
// the reason.
class Reader {
 public:
  Reader(std::string path, std::vector<unsigned char> bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  [[noreturn]] void fail(const std::string &why) const { throw WeightsError(path_ + ": " + why); }

  // Fails unless bytes [at, at + width) lie in the file.
  void need(std::size_t at, std::size_t width) const {
    // Compares by subtraction, because at + width could wrap round for a huge offset taken from
    // the file. In a file of 100 bytes, at = 96 and width = 8 fails since 8 > 4.
    if (at > bytes_.size() || width > bytes_.size() - at) fail("not a weight file (.npz): cut short");
  }

  // The little-endian number of `width` (at most 8) bytes at `at`.
  std::uint64_t get(std::size_t at, std::size_t width) const {
    need(at, width);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{bytes_[at + i]} << (8 * i);
    return v;
  }

  // Walks the zip from its end: the end record gives the directory, each directory entry gives a
  // local header, and the array's bytes follow that header. If a name occurs twice, the later
  // entry wins.
  std::map<std::string, Array> arrays() const {
    if (bytes_.size() < 22) fail("not a weight file (.npz): too short");
    // The end record is 22 bytes plus a comment of at most 65535, so the search starts at the last
    // place it can be and steps back. Without a comment the first try matches.
    std::size_t end = bytes_.size() - 22;
    const std::size_t lowest = end > 65535 ? end - 65535 : 0;
    while (get(end, 4) != 0x06054b50) {
      if (end == lowest) fail("not a weight file (.npz): no zip directory");
      --end;
    }
    std::uint64_t entries = get(end + 10, 2), directory = get(end + 16, 4);
    // A field filled with ones means that the real number is in the zip64 directory record. Its
    // locator is the 20 bytes just before the end record and holds that record's offset at its
    // byte 8, hence end - 12.
    if ((entries == 0xFFFF || directory == 0xFFFFFFFF) && end >= 20 && get(end - 20, 4) == 0x07064b50) {
      const std::size_t z = static_cast<std::size_t>(get(end - 12, 8));
      if (get(z, 4) != 0x06064b50) fail("not a weight file (.npz): bad zip64 directory");
      entries = get(z + 32, 8);
      directory = get(z + 48, 8);
    }
    std::map<std::string, Array> out;
    std::size_t at = static_cast<std::size_t>(directory);
    for (std::uint64_t e = 0; e < entries; ++e) {
      if (get(at, 4) != 0x02014b50) fail("not a weight file (.npz): bad zip directory entry");
      const std::uint64_t method = get(at + 10, 2);
      std::uint64_t size = get(at + 24, 4), local = get(at + 42, 4);
      const std::size_t name_len = get(at + 28, 2), extra_len = get(at + 30, 2),
                        comment_len = get(at + 32, 2);
      std::string name(reinterpret_cast<const char *>(&bytes_[at + 46]), name_len);
      need(at + 46 + name_len, extra_len);
      // Extra fields are an id, a length and that many bytes. Field 1 holds 64-bit values just for
      // the entries that were filled with ones, in a fixed order, so f moves past each one
      // present. With all three present, the size is at x + 4 and the local offset at x + 20.
      for (std::size_t x = at + 46 + name_len; x + 4 <= at + 46 + name_len + extra_len;) {
        const std::uint64_t id = get(x, 2), len = get(x + 2, 2);
        if (id == 1) {
          std::size_t f = x + 4;
          if (size == 0xFFFFFFFF) size = get(f, 8), f += 8;
          if (get(at + 20, 4) == 0xFFFFFFFF) f += 8;  // compressed size, equal when stored
          if (local == 0xFFFFFFFF) local = get(f, 8);
        }
        x += 4 + static_cast<std::size_t>(len);
      }
      // numpy.savez adds ".npy" to each array's name; the layer table has the bare names.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".npy") == 0) name.resize(name.size() - 4);
      if (method != 0) fail("array '" + name + "' is compressed; write the file with numpy.savez");
      const std::size_t l = static_cast<std::size_t>(local);
      if (get(l, 4) != 0x04034b50) fail("not a weight file (.npz): bad zip entry");
      // The local header has its own name and extra lengths, which may differ from the
      // directory's, so they are read again. With a name of 14 bytes and an extra field of 20, the
      // data starts at l + 64.
      const std::size_t data = l + 30 + get(l + 26, 2) + get(l + 28, 2);
      need(data, static_cast<std::size_t>(size));
      out[name] = npy(name, &bytes_[data], static_cast<std::size_t>(size));
      at += 46 + name_len + extra_len + comment_len;
    }
    return out;
  }

 private:
  Array npy(const std::string &name, const unsigned char *p, std::size_t size) const {
    // fail() throws, so no line after a call of bad() runs.
    auto bad = [&](const std::string &why) { fail("array '" + name + "': " + why); };
    if (size < 10 || std::memcmp(p, "\x93NUMPY", 6) != 0) bad("not a .npy array");
    // Version 1 stores the header's length in two bytes and later versions in four, so the text
    // starts at 10 or 12. A version 1 length of 118 puts the data at 128.
    const std::size_t header = p[6] == 1 ? 10 + (p[8] | p[9] << 8)
                                         : 12 + (p[8] | p[9] << 8 | p[10] << 16 | std::size_t{p[11]} << 24);
    if (header > size) bad("cut short");
    const std::string text(reinterpret_cast<const char *>(p), header);
    Array a;
    const auto d = text.find("'descr': '");
    if (d == std::string::npos) bad("no descr");
    a.descr = text.substr(d + 10, text.find('\'', d + 10) - d - 10);
    // load() copies row by row, so a column-major matrix would be read transposed.
    if (text.find("'fortran_order': False") == std::string::npos) bad("stored in Fortran order");
    const auto s = text.find("'shape': (");
    if (s == std::string::npos) bad("no shape");
    std::istringstream shape(text.substr(s + 10, text.find(')', s) - s - 10));
    // "3, 4" gives 3 and 4. The "5," of a one-dimensional shape gives 5 alone, and a scalar's "()"
    // leaves the shape empty.
    for (std::string dim; std::getline(shape, dim, ',');) {
      if (dim.find_first_not_of(' ') != std::string::npos) a.shape.push_back(std::stoul(dim));
    }
    // Starts at 1 so that a scalar, with its empty shape, counts as one element.
    std::size_t count = 1;
    for (auto n : a.shape) count *= n;
    const std::size_t width = a.descr == "<f4" ? 4 : a.descr == "<i8" ? 8 : 0;
    if (width == 0) bad("element type " + a.descr + "; expected <f4 (or <i8 for the metadata)");
    if (count * width != size - header) bad("size does not match its shape");
    a.data = p + header;
    a.bytes = size - header;
    return a;
  }

  std::string path_;
  std::vector<unsigned char> bytes_;
};

// Written as Python writes a tuple: {3, 4} gives "(3, 4)" and {5} gives "(5,)".
std::string shape_text(const std::vector<std::size_t> &shape) {
  std::string s = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + (shape.size() == 1 ? ",)" : ")");
}

}  // namespace

// Checks the version and dimensions before the weights, so a file of another network is refused
// for that reason and not for a wrong shape. Weights are returned only when every layer was
// filled; each failure throws.
std::shared_ptr<const Weights> Weights::load(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw WeightsError(path + ": cannot open the weight file");
  Reader reader(path, std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}));
  const auto arrays = reader.arrays();

  auto version = arrays.find("format_version");
  if (version == arrays.end() || version->second.descr != "<i8" || !version->second.shape.empty()) {
    reader.fail("no format_version: not a weight file of this network");
  }
  std::int64_t v;
  // Copied because the bytes in the file need not be aligned for an int64. Here and for the
  // weights they are taken in the machine's own order, which must be little-endian.
  std::memcpy(&v, version->second.data, 8);
  if (v != format_version) {
    reader.fail("weight file version " + std::to_string(v) + "; this network reads version " +
                std::to_string(format_version));
  }
  auto dims = arrays.find("dimensions");
  // The byte count is tested first, so that memcmp stays within the array.
  if (dims == arrays.end() || dims->second.descr != "<i8" ||
      dims->second.bytes != 8 * layout::dimensions.size() ||
      std::memcmp(dims->second.data, layout::dimensions.data(), dims->second.bytes) != 0) {
    reader.fail("dimensions do not match this network's");
  }

  auto weights = std::make_shared<Weights>();
  for (const auto &l : layout::layers) {
    Layer &layer = weights.get()->*l.member;
    layer.in = l.in;
    layer.out = l.out;
    layer.stride = layout::padded(l.out);
    // The zeros matter beyond l.out: the kernels compute whole padded rows, and zero weights and
    // biases keep the extra outputs at zero. An output width of 1 has a stride of 16.
    layer.w.assign(layer.in * layer.stride, 0.0f);
    layer.b.assign(layer.stride, 0.0f);
    for (const bool bias : {false, true}) {
      const std::string name = bias ? l.bias : l.matrix;
      const auto it = arrays.find(name);
      if (it == arrays.end()) reader.fail("missing weight '" + name + "'");
      const std::vector<std::size_t> want = bias ? std::vector<std::size_t>{l.out} : std::vector{l.in, l.out};
      if (it->second.shape != want || it->second.descr != "<f4") {
        reader.fail("weight '" + name + "' has shape " + shape_text(it->second.shape) + " (" +
                    it->second.descr + "); expected " + shape_text(want) + " (<f4)");
      }
      const auto *src = it->second.data;
      if (bias) {
        std::memcpy(layer.b.data(), src, 4 * l.out);
      } else {
        // Rows are packed in the file but padded in memory, so each is copied by itself.
        for (std::size_t i = 0; i < l.in; ++i)
          std::memcpy(&layer.w[i * layer.stride], src + 4 * i * l.out, 4 * l.out);
      }
    }
  }
  // A name outside the layer table is an error, so an extra or misspelt array is not passed over.
  for (const auto &[name, _] : arrays) {
    if (name == "format_version" || name == "dimensions") continue;
    bool known = false;
    for (const auto &l : layout::layers) known |= name == l.matrix || name == l.bias;
    if (!known) reader.fail("unknown weight '" + name + "'");
  }
  // The last policy layer again, transposed and without padding. One output's weights then lie
  // side by side from j * q.in, and the evaluator can score a single legal choice by one dot
  // product instead of computing every output.
  const Layer &q = weights->policy2;
  weights->policy2_columns.assign(q.out * q.in, 0.0f);
  for (std::size_t i = 0; i < q.in; ++i)
    for (std::size_t j = 0; j < q.out; ++j) weights->policy2_columns[j * q.in + i] = q.w[i * q.stride + j];
  return weights;
}

}  // namespace network
