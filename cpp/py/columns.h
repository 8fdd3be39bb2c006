#pragma once

// The NumPy arrays of one list of encode/frame_schema.h: allocated, cleared,
// captured for worker threads and registered by walking the list, so a
// buffer names none of its arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "encode/frame_schema.h"
#include "py/array.h"

namespace Py {

namespace Schema = Encode::Schema;

template <Schema::Dtype D>
using ArrayOf = Array<typename Schema::Element<D>::type>;

// "[size, 2, 9]: " and the column's text: what help() shows for the array.
inline std::string column_doc(const Schema::Column &c) {
  std::string text = "[size";
  for (std::size_t d = 0; d < c.rank; ++d) text += ", " + std::to_string(c.shape[d]);
  return text + "]: " + std::string(c.doc);
}

// f(std::integral_constant<Dtype, D>{}) for the column's element type.
template <typename F>
decltype(auto) with_dtype(Schema::Dtype d, F &&f) {
  using Schema::Dtype;
  switch (d) {
    case Dtype::u8:
      return f(std::integral_constant<Dtype, Dtype::u8>{});
    case Dtype::u32:
      return f(std::integral_constant<Dtype, Dtype::u32>{});
    case Dtype::i64:
      return f(std::integral_constant<Dtype, Dtype::i64>{});
    case Dtype::f32:
      return f(std::integral_constant<Dtype, Dtype::f32>{});
    case Dtype::boolean:
      break;
  }
  return f(std::integral_constant<Dtype, Dtype::boolean>{});
}

template <const auto &List>
struct ZODIZADIVE_HIDDEN Columns {
  static constexpr std::size_t count = List.size();
  std::array<pybind11::array, count> arrays;

  // Contents not set: for buffers whose rows are all written before they are read.
  static Columns uncleared(std::size_t size) { return Columns(size, false); }
  static Columns zeroed(std::size_t size) { return Columns(size, true); }

  template <std::size_t C>
  ArrayOf<List[C].dtype> &get() {
    return static_cast<ArrayOf<List[C].dtype> &>(arrays[C]);
  }

  // Every element of every array to zero, in list order, each taken for
  // writing first (a read-only array raises and leaves the rest as they are).
  void clear() {
    for (std::size_t c = 0; c < count; ++c) {
      with_dtype(List[c].dtype, [&](auto d) { zero(static_cast<ArrayOf<decltype(d)::value> &>(arrays[c])); });
    }
  }

  // The arrays' memory, captured on the calling thread: worker threads write
  // through it without touching a Python object (see Raw).
  Schema::Rows<List> rows(std::size_t size) {
    Schema::Rows<List> r;
    r.size = size;
    for (std::size_t c = 0; c < count; ++c) {
      with_dtype(List[c].dtype, [&](auto d) {
        const auto captured =
            raw(static_cast<ArrayOf<decltype(d)::value> &>(arrays[c]), List[c].per_row() * size);
        r.base[c] = captured.data;
        if (captured.error && !r.error) {
          r.error = captured.error;
          r.failed = c;
        }
      });
    }
    return r;
  }

  // Zeroes row i of every array of a capture that take() accepted.
  static void clear_row(const Schema::Rows<List> &rows, std::size_t i) {
    const Schema::Row<List> row = rows.row(i);
    for (std::size_t c = 0; c < count; ++c) {
      std::memset(row.base[c], 0, List[c].per_row() * Schema::element_bytes(List[c].dtype));
    }
  }

  // A read-only property per array, in list order; member is where Owner
  // keeps these columns.
  template <typename Owner, typename Holder, typename... Extra>
  static void define(pybind11::class_<Owner, Extra...> &cls, Columns Holder::*member) {
    for (std::size_t c = 0; c < count; ++c) {
      with_dtype(List[c].dtype, [&](auto d) {
        using A = ArrayOf<decltype(d)::value>;
        const std::string name(List[c].name), doc = column_doc(List[c]);
        cls.def_property_readonly(
            name.c_str(),
            [member, c](const Owner &o) -> A {
              return pybind11::reinterpret_borrow<A>((o.*member).arrays[c]);
            },
            doc.c_str());
      });
    }
  }

  // The list as Python sees it: (name, dtype, shape of a row) per array.
  static pybind11::tuple describe() {
    pybind11::tuple out(count);
    for (std::size_t c = 0; c < count; ++c) {
      const Schema::Column &col = List[c];
      pybind11::tuple shape(col.rank);
      for (std::size_t d = 0; d < col.rank; ++d) shape[d] = col.shape[d];
      const pybind11::str dtype = with_dtype(col.dtype, [](auto d) {
        return pybind11::str(pybind11::dtype::of<typename Schema::Element<decltype(d)::value>::type>());
      });
      out[c] = pybind11::make_tuple(std::string(col.name), dtype, shape);
    }
    return out;
  }

  // Arrays of one row without the row dimension, contents not set, and the
  // row that writes them.
  static std::array<pybind11::array, count> single(Schema::Row<List> &row) {
    auto out = allocate(0, false, std::make_index_sequence<count>{});
    for (std::size_t c = 0; c < count; ++c) row.base[c] = out[c].mutable_data();
    return out;
  }

 private:
  Columns(std::size_t size, bool zero)
      : arrays(allocate(size + 1, zero, std::make_index_sequence<count>{})) {}

  // rows is one more than the leading dimension, 0 for none. Built in one
  // go: a default-constructed pybind11::array would allocate an empty array.
  template <std::size_t... C>
  static std::array<pybind11::array, count> allocate(std::size_t rows, bool zero, std::index_sequence<C...>) {
    return {{one(List[C], rows, zero)...}};
  }

  static pybind11::array one(const Schema::Column &col, std::size_t rows, bool zero) {
    // Element by element: GCC 12 takes a range insert of a rank-0 column's
    // shape for an overflow.
    std::vector<std::size_t> shape;
    shape.reserve(col.rank + 1);
    if (rows) shape.push_back(rows - 1);
    for (std::size_t i = 0; i < col.rank; ++i) shape.push_back(col.shape[i]);
    return with_dtype(col.dtype, [&](auto d) -> pybind11::array {
      Array<typename Schema::Element<decltype(d)::value>::type> a =
          make_array<typename Schema::Element<decltype(d)::value>::type>(shape);
      if (zero) Py::zero(a);
      return a;
    });
  }
};

}  // namespace Py
