// The network dimensions, the feature label lists and the lists of a row's arrays.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "encode/dims.h"
#include "encode/labels.h"
#include "encode/team_actions.h"
#include "py/init.h"

namespace py = pybind11;

namespace Py::Module {
namespace {

// A label table's rows as strings, each up to its first NUL byte.
template <std::size_t N, std::size_t W>
std::vector<std::string> dim_labels_to_vec(const std::array<std::array<char, W>, N> &table) {
  std::vector<std::string> out;
  out.reserve(N);
  for (const auto &row : table) out.emplace_back(row.data(), ::strnlen(row.data(), W));
  return out;
}

}  // namespace

void init_tables(py::module_ &m) {
  // The network dimensions.
  m.attr("pokemon_in_dim") = Encode::Battle::pokemon_in_dim;
  m.attr("active_in_dim") = Encode::Battle::active_in_dim;
  m.attr("pokemon_hidden_dim") = Encode::Battle::pokemon_hidden_dim;
  m.attr("pokemon_out_dim") = Encode::Battle::pokemon_out_dim;
  m.attr("active_hidden_dim") = Encode::Battle::active_hidden_dim;
  m.attr("active_out_dim") = Encode::Battle::active_out_dim;
  m.attr("side_out_dim") = Encode::Battle::side_out_dim;
  m.attr("hidden_dim") = Encode::Battle::hidden_dim;
  m.attr("value_hidden_dim") = Encode::Battle::value_hidden_dim;
  m.attr("policy_hidden_dim") = Encode::Battle::policy_hidden_dim;
  m.attr("policy_out_dim") = Encode::Battle::policy_out_dim;
  m.attr("build_policy_hidden_dim") = Encode::Build::build_policy_hidden_dim;
  m.attr("build_value_hidden_dim") = Encode::Build::build_value_hidden_dim;
  m.attr("build_max_actions") = Encode::Build::build_max_actions;

  // The feature label lists; the policy list ends with the filler's empty label.
  m.attr("active_dim_labels") = py::cast(dim_labels_to_vec(Encode::Battle::Active::dim_labels));
  m.attr("pokemon_dim_labels") = py::cast(dim_labels_to_vec(Encode::Battle::Pokemon::dim_labels));
  m.attr("active_pokemon_dim_labels") =
      py::cast(dim_labels_to_vec(Encode::Battle::ActivePokemon::dim_labels));
  {
    auto policy = dim_labels_to_vec(Encode::Battle::Policy::dim_labels);
    policy.emplace_back();
    m.attr("policy_dim_labels") = py::cast(policy);
  }

  // The frame buffers' arrays beside the targets and the targets themselves,
  // as (name, dtype, shape of a row): what a batch of encoded frames holds.
  m.attr("encoded_arrays") = decltype(Py::Battle::EncodedFrames::frame)::describe();
  m.attr("target_arrays") = decltype(Py::Battle::EncodedFrames::target)::describe();

  // Where each sampled row came from, beside the targets.
  m.attr("origin_arrays") = decltype(Py::Battle::EncodedFrames::origin)::describe();
}

}  // namespace Py::Module
