/*
 * Connects Python objects to the native battle code, for one battle at a time and for batches.
 * Input from Python is checked and converted first, so most mistakes raise before any battle
 * changes. A single battle keeps a recorder beside it, and update feeds both. The stepper owns its
 * output arrays for its whole life: each reset or step marks it busy, pins the arrays, takes raw
 * views of them and releases the interpreter lock while the native stepper works. A reset must
 * come before the first step, and again after an interrupted call.
 */
#include "py/live.h"

#include <pybind11/stl.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "encode/frame.h"
#include "live/team.h"

namespace py = pybind11;

namespace Py::Live {

namespace {
namespace Frame = Encode::Battle::Frame;

// Turns a Python team into native members, with errors that name the team and the member, counted
// from 1. Whether the species and moves make a legal team is not decided here.
std::vector<::Live::Member> members(const py::object &team, const std::string &who) {
  if (!py::isinstance<py::sequence>(team) || py::isinstance<py::str>(team)) {
    throw py::type_error(who + ": a team is a sequence of (species, moves) pairs");
  }
  std::vector<::Live::Member> out;
  std::size_t i = 0;
  // Python's name for the type of what was given in place of a pair or a number.
  const auto type_of = [](const py::handle h) { return std::string(Py_TYPE(h.ptr())->tp_name); };
  // A str counts as a sequence in Python, so without this test a two-letter string would pass as a
  // pair.
  const auto is_sequence = [](const py::handle h) {
    return py::isinstance<py::sequence>(h) && !py::isinstance<py::str>(h);
  };
  for (const py::handle entry : team) {
    ++i;
    const std::string where = who + ": member " + std::to_string(i);
    if (!is_sequence(entry) || py::len(entry) != 2) {
      throw py::type_error(where + " is not a (species, moves) pair" +
                           (is_sequence(entry) ? "" : " (it is a " + type_of(entry) + ")"));
    }
    const auto pair = py::reinterpret_borrow<py::sequence>(entry);
    // Numbers far outside every table keep their sign and stay wrong.
    const auto narrow = [&](const py::handle h, const std::string &what) {
      try {
        // Clamping comes before the narrowing because a plain cast could wrap: 4294967297 would
        // become 1, a plausible number, while here it becomes 1000000.
        return static_cast<int>(std::clamp(h.cast<long long>(), -1000000LL, 1000000LL));
      } catch (const py::cast_error &) {
        throw py::type_error(where + ": species and moves are integers; " + what + " is a " + type_of(h));
      }
    };
    ::Live::Member m;
    const py::object species = pair[0], moves = pair[1];
    m.species = narrow(species, "the species");
    if (!is_sequence(moves)) {
      throw py::type_error(where + ": the moves are a sequence of integers, not a " + type_of(moves));
    }
    std::size_t j = 0;
    for (const py::handle move : moves) m.moves.push_back(narrow(move, "move " + std::to_string(++j)));
    out.push_back(std::move(m));
  }
  return out;
}

// Checked before the conversion, since -1 as a size_t would be a huge index.
std::size_t player_index(int player, const char *caller) {
  if (player != 0 && player != 1) {
    throw py::value_error(std::string(caller) + ": player is 0 or 1, not " + std::to_string(player));
  }
  return static_cast<std::size_t>(player);
}

// A policy over k legal choices as fractions of 65535, or false for None.
bool policy(const py::object &given, std::size_t k, int player, std::uint16_t *out) {
  if (given.is_none()) return false;
  const std::string who = "update: policy" + std::to_string(player + 1);
  std::vector<double> values;
  try {
    values = given.cast<std::vector<double>>();
  } catch (const py::cast_error &) {
    throw py::type_error(who + " is a sequence of numbers");
  }
  // Entry i belongs to the i-th legal choice, so a list of another length cannot be matched up.
  // The check also bounds what is written to out, which must have room for k entries.
  if (values.size() != k) {
    throw py::value_error(who + " has " + std::to_string(values.size()) + " entries for " +
                          std::to_string(k) + " legal choices");
  }
  for (std::size_t i = 0; i < k; ++i) {
    // Written as a negation so that NaN is refused too: each comparison with NaN is false.
    if (!(values[i] >= 0.0 && values[i] <= 1.0)) {
      throw py::value_error(who + ": entry " + std::to_string(i) + " is not in [0, 1]");
    }
    // lround takes halves away from zero: 0.5 gives 32767.5 and is stored as 32768, and 1.0 gives
    // 65535, the largest value that fits.
    out[i] = static_cast<std::uint16_t>(std::lround(values[i] * 65535.0));
  }
  return true;
}

// Formats choices for an error message, so 0, 4 and 8 give "[0, 4, 8]". to_string prints each byte
// as a number, not as a character.
std::string choice_list(const PKMN::Choices &list) {
  std::string s;
  for (std::uint8_t c : list) s += (s.empty() ? "" : ", ") + std::to_string(c);
  return "[" + s + "]";
}

// Clears the new memory so that arrays read before the first reset hold zeros.
template <typename T>
Array<T> zeroed(std::initializer_list<std::size_t> shape) {
  Array<T> a = make_array<T>(shape);
  zero(a);
  return a;
}

// The affinity mask counts the cores this process may run on, which can be fewer than the machine
// has. If the call fails, the hardware count is used, and 1 when that is unknown, as
// hardware_concurrency may return 0.
std::size_t allowed_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}
}  // namespace

// The recorder starts from the state before any update, so the turns added later follow on from
// it.
LiveBattle::LiveBattle(::Live::Battle b) : battle(b), recorder(b.state()) {}

LiveBattle::LiveBattle(const py::object &team1, const py::object &team2, std::uint64_t seed)
    : LiveBattle(::Live::Battle(::Live::build_team(members(team1, "team1"), "team1"),
                                ::Live::build_team(members(team2, "team2"), "team2"), seed)) {}

LiveBattle LiveBattle::random(std::uint64_t seed) { return LiveBattle(::Live::Battle::random(seed)); }

// py::bytes copies, so the result is a snapshot that later updates do not change.
py::bytes LiveBattle::state() const {
  return py::bytes(reinterpret_cast<const char *>(battle.state().bytes), PKMN_GEN1_BATTLE_SIZE);
}

py::bytes LiveBattle::durations() const {
  return py::bytes(reinterpret_cast<const char *>(battle.durations().bytes), 8);
}

py::list LiveBattle::choices(int player) const {
  py::list out;
  for (std::uint8_t c : battle.choices(player_index(player, "choices"))) out.append(int(c));
  return out;
}

// Plays one pair of choices and adds it to the record. All checks on the arguments come before the
// battle is touched, so a bad choice, policy or value leaves both the battle and its record as
// they were.
int LiveBattle::update(int choice1, int choice2, const py::object &policy1, const py::object &policy2,
                       const py::object &value) {
  if (battle.finished()) {
    throw std::runtime_error("update: the battle is over (result byte " + std::to_string(battle.result()) +
                             ")");
  }
  const int given[2] = {choice1, choice2};
  for (std::size_t p = 0; p < 2; ++p) {
    const PKMN::Choices &list = battle.choices(p);
    bool legal = false;
    // Compared as int, before any narrowing. A choice of 260 is refused here, though cast to a
    // byte it would be 4.
    for (std::uint8_t c : list) legal |= c == given[p];
    if (!legal) {
      throw py::value_error("update: choice " + std::to_string(given[p]) + " is not among player " +
                            std::to_string(p + 1) + "'s legal choices " + choice_list(list));
    }
  }
  // Read before battle.update, because the record needs the number of choices in the position
  // being played, not in the one that follows.
  const std::size_t k[2] = {battle.choices(0).size(), battle.choices(1).size()};
  std::uint16_t q1[9], q2[9];
  const bool has1 = policy(policy1, k[0], 0, q1), has2 = policy(policy2, k[1], 1, q2);
  // The value stored when none is given, equal to what 0.5 would be rounded to.
  std::uint16_t v = 32768;
  if (!value.is_none()) {
    double x;
    try {
      x = value.cast<double>();
    } catch (const py::cast_error &) {
      throw py::type_error("update: value is a number");
    }
    if (!(x >= 0.0 && x <= 1.0)) throw py::value_error("update: value is not in [0, 1]");
    v = static_cast<std::uint16_t>(std::lround(x * 65535.0));
  }
  const auto c1 = static_cast<pkmn_choice>(choice1), c2 = static_cast<pkmn_choice>(choice2);
  if (battle.update(c1, c2) != ::Live::Refusal::none) {
    throw py::value_error("update: the engine refused choices " + std::to_string(choice1) + " and " +
                          std::to_string(choice2) + "; the battle is unchanged");
  }
  // Reached after the engine has accepted the choices, so a refused update adds nothing. A null
  // pointer marks a policy that was not given.
  recorder.add(k, c1, c2, has1 ? q1 : nullptr, has2 ? q2 : nullptr, v, 0);
  return battle.result();
}

py::dict LiveBattle::encode() const {
  using Frame = Columns<Encode::Battle::Columns::frame>;
  Encode::Battle::Frame::Row row;
  // Must come before battle.encode: the arrays are returned without further copying, so they have
  // to be tied to row before encode writes through it.
  const auto arrays = Frame::single(row);
  battle.encode(row);
  py::dict out;
  for (std::size_t c = 0; c < Frame::count; ++c) {
    out[py::str(std::string(Encode::Battle::Columns::frame[c].name))] = arrays[c];
  }
  return out;
}

py::bytes LiveBattle::record() const {
  // The result is read at the time of this call, so the bytes reflect the battle as it stands now.
  const auto bytes = recorder.bytes(battle.result());
  return py::bytes(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

namespace {
// Keyword options as the registry's text: numbers as Python writes them,
// paths through os.fspath.
std::vector<std::pair<std::string, std::string>> option_texts(const py::kwargs &options) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto &[key, value] : options) {
    const std::string name = py::str(key);
    // Python's bool is a subclass of int, so it has to be excluded first or True would pass as a
    // number.
    if (py::isinstance<py::bool_>(value) ||
        !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value) ||
          py::isinstance<py::str>(value) || py::hasattr(value, "__fspath__"))) {
      throw py::type_error("BuiltinPlayer: option " + name + " is a number, a string or a path, not " +
                           std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    const py::object text = py::hasattr(value, "__fspath__") ? py::module_::import("os").attr("fspath")(value)
                            : py::isinstance<py::float_>(value) ? py::repr(value)
                                                                : py::str(value);
    out.emplace_back(name, py::str(text));
  }
  return out;
}
}  // namespace

BuiltinPlayer::BuiltinPlayer(const std::string &player_name, std::uint64_t seed, const py::kwargs &options)
    : name(player_name), player(::Live::make_player(player_name, option_texts(options))), rng{seed} {}

py::dict BuiltinPlayer::options(const std::string &name) {
  py::dict out;
  for (const auto &[option, value] : ::Live::player_options(name)) out[py::str(option)] = value;
  return out;
}

// The battle is taken as const, so choosing does not advance it; that is left to update. The
// player's one rng, seeded at construction, is handed to each call.
std::size_t BuiltinPlayer::choose(const LiveBattle &b, int p) {
  const std::size_t who = player_index(p, "choose");
  return player->choose(b.battle.state(), b.battle.durations(), b.battle.result(), who, b.battle.choices(who),
                        rng);
}

// Members are initialised in the order of their declaration, and the arrays take their shapes from
// size, so size must stay declared ahead of them. The axes are battle, player and choice slot.
BattleStepper::BattleStepper(std::size_t battles, std::size_t threads, std::optional<std::string> player2,
                             std::optional<std::string> player1)
    : size(battles),
      opponent(std::move(player2)),
      player(std::move(player1)),
      frame(decltype(frame)::zeroed(size)),
      choices(zeroed<std::uint8_t>({size, 2, 9})),
      mask(zeroed<bool>({size, 2, 9})),
      counts(zeroed<std::uint8_t>({size, 2})),
      reward(zeroed<float>({size, 2})),
      done(zeroed<bool>({size})),
      result(zeroed<std::uint8_t>({size})),
      turn(zeroed<std::uint32_t>({size})) {
  if (size == 0) throw py::value_error("BattleStepper: size must be at least 1");
  // An empty name is an error rather than another way to say None.
  if (this->opponent && this->opponent->empty()) {
    throw py::value_error("BattleStepper: opponent is a built-in player's name or None");
  }
  if (this->player && this->player->empty()) {
    throw py::value_error("BattleStepper: player is a built-in player's name or None");
  }
  stepper = std::make_unique<::Live::Stepper>(size, threads ? threads : allowed_cores(),
                                              this->opponent.value_or(""), this->player.value_or(""));
  // width is the number of actions the caller supplies for each battle: 2 with no built-in player,
  // 1 with one and 0 with two. For 64 battles against an opponent that makes 64 entries. step
  // copies into this buffer without resizing it.
  actions_.resize(size * stepper->width());
}

::Live::BatchView BattleStepper::view() {
  // The counts must equal the shapes made in the constructor: 18 is 2 players times 9 choice
  // slots, so 64 battles have 1152 entries in choices and in mask. The order follows the fields of
  // BatchView.
  return {frame.rows(size).take(),      raw(choices, size * 18).take(), raw(mask, size * 18).take(),
          raw(counts, size * 2).take(), raw(reward, size * 2).take(),   raw(done, size).take(),
          raw(result, size).take(),     raw(turn, size).take()};
}

// The caller must keep the returned objects until the workers have finished writing. An array
// added to view has to be added here as well.
std::vector<py::object> BattleStepper::pin_batch() {
  std::vector<py::object> held = pin({&choices, &mask, &counts, &reward, &done, &result, &turn});
  for (py::array &a : frame.arrays) pin(a, held);
  return held;
}

namespace {
// Ctrl-C (or any signal whose handler raises) during a step or reset, looked
// at with the interpreter lock taken for the look. Only the main thread runs
// handlers, so elsewhere nothing is asked.
bool signal_raised(void *) {
  py::gil_scoped_acquire acquire;
  // Nonzero means a handler raised. Its exception stays set as the Python error, to be thrown once
  // the native call returns.
  return PyErr_CheckSignals() != 0;
}

::Live::Interrupt on_signals() {
  // Imports a Python module, so this must run while the interpreter lock is still held.
  const bool main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>() ==
      PyThread_get_thread_ident();
  ::Live::Interrupt interrupt;
  if (main_thread) interrupt.fn = signal_raised;
  return interrupt;
}

// Marks the stepper in use for one call; a second call meanwhile (another
// thread, or a signal handler on this one) is refused.
struct InUse {
  std::atomic<bool> &flag;
  InUse(std::atomic<bool> &f, const char *caller) : flag(f) {
    // exchange reads and sets the flag in one step, so two callers cannot both find it free. When
    // it throws, the destructor does not run, and the flag stays set for the call that owns it.
    if (flag.exchange(true)) {
      throw std::runtime_error(std::string(caller) + ": the stepper is in use by another thread");
    }
  }
  ~InUse() { flag.store(false); }
};
}  // namespace

void BattleStepper::reset(std::uint64_t seed) {
  const InUse use(busy_, "reset");
  const ::Live::Interrupt interrupt = on_signals();
  // Pinned before the memory is captured: Python code runs while the workers
  // write (other threads, a signal handler), and must not move it.
  const std::vector<py::object> held = pin_batch();
  const ::Live::BatchView v = view();
  bool whole;
  {
    // The lock is taken back at the end of this inner scope, before an error is thrown. The pinned
    // arrays are declared outside it and so outlast the workers' writes.
    py::gil_scoped_release release;
    whole = stepper->reset(seed, v, interrupt);
  }
  // False means the run was cut short by a signal whose exception is already set; this passes it
  // on.
  if (!whole) throw py::error_already_set();
}

std::uint64_t BattleStepper::battle_seed(std::size_t index) const {
  if (index >= size) {
    throw py::index_error("battle_seed: index " + std::to_string(index) + " is beyond the " +
                          std::to_string(size) + " battles");
  }
  if (!stepper->started()) throw std::runtime_error("battle_seed: call reset() first");
  return stepper->battle_seed(index);
}

// Checks the actions' type and shape, copies them into the stepper's own buffer and steps. With
// two built-in players there is nothing to pass, and giving actions is an error.
void BattleStepper::step(const py::object &given) {
  const InUse use(busy_, "step");
  const std::size_t w = stepper->width();
  if (w == 0) {
    if (!given.is_none())
      throw py::value_error("step: both players are built-in players; call step() without actions");
    return step_actions();
  }
  const std::string want = w == 1 ? "(" + std::to_string(size) + ",)" : "(" + std::to_string(size) + ", 2)";
  const std::string built_in =
      stepper->has_player() ? " (player 1 is the built-in player)" : " (player 2 is the built-in opponent)";
  py::array a = py::array::ensure(given);
  if (!a) {
    PyErr_Clear();
    throw py::type_error("step: actions must be an integer array of shape " + want);
  }
  const char kind = a.dtype().kind();
  // Must precede the conversion below, whose forcecast would quietly turn 1.7 into 1. None also
  // ends here, as it becomes an array of dtype object.
  if (kind != 'i' && kind != 'u') {
    throw py::type_error("step: actions must be integers, not dtype " +
                         py::str(a.dtype()).cast<std::string>());
  }
  // ndim is tested first because asking for the length of an axis that does not exist throws.
  const bool shape_ok = w == 1 ? a.ndim() == 1 && std::size_t(a.shape(0)) == size
                               : a.ndim() == 2 && std::size_t(a.shape(0)) == size && a.shape(1) == 2;
  if (!shape_ok) {
    std::string got;
    for (py::ssize_t d = 0; d < a.ndim(); ++d) got += (d ? ", " : "") + std::to_string(a.shape(d));
    if (a.ndim() == 1) got += ",";
    throw py::value_error("step: actions have shape (" + got + "), expected " + want +
                          (w == 1 ? built_in : ""));
  }
  // Gives contiguous 64-bit integers in row order, which the memcpy needs; a transposed or strided
  // array would otherwise be copied in the wrong order.
  const auto converted = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!converted) throw py::error_already_set();
  std::memcpy(actions_.data(), converted.data(), actions_.size() * sizeof(std::int64_t));
  step_actions();
}

void BattleStepper::step_actions() {
  if (stepper->interrupted()) {
    throw std::runtime_error(
        "step: the last call was interrupted, leaving the battles partly stepped; "
        "call reset() first");
  }
  if (!stepper->started()) throw std::runtime_error("step: call reset() first");
  // Looks at the whole batch before anything moves, so one bad action raises without leaving some
  // battles a step ahead of others.
  const std::string fault = stepper->check(actions_.data());
  if (!fault.empty()) throw py::value_error("step: " + fault + "; no battle was stepped");
  const ::Live::Interrupt interrupt = on_signals();
  const std::vector<py::object> held = pin_batch();
  const ::Live::BatchView v = view();
  bool whole;
  {
    py::gil_scoped_release release;
    // The actions are read from the stepper's own copy, so Python code may change its array while
    // the lock is released. The busy flag keeps a second step from overwriting that copy.
    whole = stepper->step(actions_.data(), v, interrupt);
  }
  if (!whole) throw py::error_already_set();
}

}  // namespace Py::Live
