#pragma once

// The team state that a trajectory record is replayed on, under its name in
// the Python-facing layer. Its logic lives in encode/ beside the tensoriser
// that uses it, which must not reach up into py/.

#include "encode/team_state.h"

namespace Py::Build {

template <typename F>
using TeamHelper = Encode::Build::TeamState<F>;

}  // namespace Py::Build
