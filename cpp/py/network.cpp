/*
 * Runs the network for Python, either over a batch of encoded frames into an OutputBuffer or on
 * one live battle. The batch path checks the inputs and outputs and turns them into raw pointers
 * while it still holds the interpreter lock, then claims the evaluator and releases the lock for
 * the forward pass. The single-battle path keeps the lock throughout. Both claim the same busy
 * flag, because they share one evaluator.
 */
#include "py/network.h"

#include <pybind11/numpy.h>

#include <stdexcept>
#include <vector>

#include "encode/dims.h"

namespace py = pybind11;

namespace Py::Battle {

namespace {
// The array `name` of frames, checked for element type, C order and its
// shape after the row axis; n is the row count, taken from the first array.
template <typename T>
py::array checked(const py::object &frames, const char *name, std::vector<py::ssize_t> tail, py::ssize_t &n) {
  if (!py::hasattr(frames, name)) throw py::type_error(std::string("frames have no array '") + name + "'");
  py::array a = frames.attr(name);
  // The second test is the stricter one: the dtype must be the very object NumPy uses for T, so an
  // equivalent but separate descriptor is refused as well.
  if (!py::isinstance<py::array_t<T>>(a) || !py::dtype::of<T>().is(a.dtype())) {
    throw py::type_error(std::string("frames.") + name + " has dtype " +
                         py::str(a.dtype()).cast<std::string>() + "; expected " +
                         py::str(py::dtype::of<T>()).cast<std::string>());
  }
  // The dimension count is settled first, so that the loop never asks for an axis the array lacks.
  // A tail of {2, 6, 1} needs 4 dimensions, and its entries are compared with axes 1 to 3.
  bool shaped = static_cast<std::size_t>(a.ndim()) == tail.size() + 1;
  for (std::size_t i = 0; shaped && i < tail.size(); ++i)
    shaped = a.shape(static_cast<py::ssize_t>(i + 1)) == tail[i];
  if (!shaped) {
    std::string want = "(n";
    for (auto d : tail) want += ", " + std::to_string(d);
    throw py::value_error(std::string("frames.") + name + " has shape " +
                          py::str(a.attr("shape")).cast<std::string>() + "; expected " + want + ")");
  }
  // A negative n means that no array has been seen yet. An empty batch sets it to 0, which still
  // binds the arrays after it to 0 rows.
  if (n < 0) n = a.shape(0);
  if (a.shape(0) != n) {
    throw py::value_error(std::string("frames.") + name + " has " + std::to_string(a.shape(0)) +
                          " rows; expected " + std::to_string(n));
  }
  // The evaluator gets only a bare pointer, so a strided view, such as every other row of a larger
  // array, would be read from the wrong places.
  if (!(a.flags() & py::array::c_style))
    throw py::value_error(std::string("frames.") + name + " is not C-contiguous");
  return a;
}
// Holds the busy flag for one scope. exchange returns the old value, so of two threads only the
// one that saw false goes on. The loser throws from the constructor, its destructor never runs,
// and the holder's flag stays set.
struct Claim {
  std::atomic<bool> &flag;
  Claim(std::atomic<bool> &f, const char *caller) : flag(f) {
    if (flag.exchange(true))
      throw std::runtime_error(std::string(caller) + ": the evaluator is in use by another thread");
  }
  ~Claim() { flag.store(false); }
};
}  // namespace

NetworkEvaluator::NetworkEvaluator(const std::string &weights_path, std::size_t batch)
    : path(weights_path),
      evaluator(std::make_unique<network::Evaluator>(network::Weights::load(weights_path), batch)) {}

void NetworkEvaluator::evaluate(const py::object &frames, OutputBuffer &out) {
  using namespace Encode::Battle;
  py::ssize_t n = -1;
  auto pokemon = checked<float>(frames, "pokemon", {2, 6, static_cast<py::ssize_t>(pokemon_in_dim)}, n);
  auto active = checked<float>(frames, "active", {2, 1, static_cast<py::ssize_t>(active_dim)}, n);
  auto hp = checked<float>(frames, "hp", {2, 6, 1}, n);
  auto indices = checked<std::int64_t>(frames, "choice_indices", {2, 9}, n);
  auto k = checked<std::uint8_t>(frames, "k", {2, 1}, n);
  // Compared on their own because the checks further down look only at element totals, which
  // different widths could also produce.
  if (out.pokemon_out_dim != pokemon_out_dim || out.active_out_dim != active_out_dim) {
    throw py::value_error("output buffer of widths " + std::to_string(out.pokemon_out_dim) + ", " +
                          std::to_string(out.active_out_dim) + "; this network's are " +
                          std::to_string(pokemon_out_dim) + ", " + std::to_string(active_out_dim));
  }
  if (out.size != static_cast<std::size_t>(n)) {
    throw py::value_error("output buffer of " + std::to_string(out.size) + " rows for " + std::to_string(n) +
                          " frames");
  }
  // Each output array whole, as the buffer made it: one reshaped in place
  // from Python is refused rather than written past.
  auto writable = [&](Array<float> &a, std::size_t width) {
    if (!a.writeable()) throw py::value_error("array is not writeable");
    // Compares the element total, not the shape: with 4 rows, policy must hold 4 * 18 = 72
    // elements.
    if (static_cast<std::size_t>(a.size()) != out.size * width) {
      throw py::value_error("output buffer array has " + std::to_string(a.size()) + " elements; expected " +
                            std::to_string(out.size * width));
    }
    return a.mutable_data();
  };
  // Bare pointers into the arrays checked above; those locals keep their references until the call
  // returns, so the memory outlives the unlocked section.
  const network::Frames f{static_cast<const float *>(pokemon.data()),
                          static_cast<const float *>(active.data()), static_cast<const float *>(hp.data()),
                          static_cast<const std::int64_t *>(indices.data()),
                          static_cast<const std::uint8_t *>(k.data())};
  network::Outputs o;
  // The widths are per row and flatten the axes after the first: 10 is 2 sides of 5 Pokemon, and
  // 18 is 2 sides of 9 choices.
  o.pokemon = writable(out.pokemon, 10 * pokemon_out_dim);
  o.active_pokemon = writable(out.active_pokemon, 2 * active_out_dim);
  o.sides = writable(out.sides, 2 * side_out_dim);
  o.value = writable(out.value, 1);
  o.logit = writable(out.logit, 2 * (policy_out_dim + 1));
  o.policy_logit = writable(out.policy_logit, 18);
  o.policy = writable(out.policy, 18);
  // Claimed before the lock is released. Locals are destroyed in reverse, so the lock is taken
  // back first and the flag cleared after it, also when the evaluator throws.
  const Claim claim(busy, "evaluate");
  py::gil_scoped_release release;
  evaluator->evaluate(f, static_cast<std::size_t>(n), o);
}

py::tuple NetworkEvaluator::evaluate_battle(const Live::LiveBattle &b) {
  // Needed although this call keeps the interpreter lock: another thread may be inside evaluate
  // with the lock released. The claim lasts until the policy has been copied out.
  const Claim claim(busy, "evaluate_battle");
  const network::Evaluator::Battle &out =
      evaluator->evaluate(b.battle.state(), b.battle.durations(), b.battle.result());
  // The new array starts uninitialised, so the loop writes all 18 places, with zeros from count
  // on. Side 1, choice 3 lands at 1 * 9 + 3 = 12.
  py::array_t<float> policy({2, 9});
  float *p = policy.mutable_data();
  for (std::size_t side = 0; side < 2; ++side)
    for (std::size_t c = 0; c < 9; ++c) p[side * 9 + c] = c < out.count[side] ? out.policy[side][c] : 0.0f;
  return py::make_tuple(out.value, policy);
}

}  // namespace Py::Battle
