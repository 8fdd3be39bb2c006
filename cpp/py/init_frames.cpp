// The frame buffers: BattleFrames, EncodedBattleFrames, OutputBuffer.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "py/docstrings.h"
#include "py/init.h"

namespace py = pybind11;

namespace Py::Module {

// Registers three buffer classes and then applies refuse_bare_new to each. The first two hand
// their groups of arrays to a static define, which receives the class object and a pointer to the
// member, while OutputBuffer has its fields listed one by one. All three must be on the module
// before the closing loop looks them up by name.
void init_frames(py::module_ &m) {
  namespace Doc = Py::Doc;
  {
    using Py::Battle::Frames;
    namespace D = Doc::BattleFrames;
    // The class object is kept in a variable because the define calls below still need it after
    // the chain of defs has ended.
    py::class_<Frames> cls(m, "BattleFrames", D::about);
    cls.def(py::init<std::size_t>(), D::init)
        .def_static("from_bytes", &Frames::from_bytes, D::from_bytes)
        .def_readonly("size", &Frames::size, D::size);
    // decltype gives the member's type without needing a Frames object, so its static define can
    // be called here. What the group exposes is decided by that type, not by this list.
    decltype(Frames::target)::define(cls, &Frames::target);
    decltype(Frames::state)::define(cls, &Frames::state);
  }
  {
    using Py::Battle::EncodedFrames;
    namespace D = Doc::EncodedBattleFrames;
    py::class_<EncodedFrames> cls(m, "EncodedBattleFrames", D::about);
    cls.def(py::init<std::size_t>(), D::init)
        .def("clear", &EncodedFrames::clear, D::clear)
        .def_static("from_bytes", &EncodedFrames::from_bytes, D::from_bytes)
        .def_readonly("size", &EncodedFrames::size, D::size);
    decltype(EncodedFrames::target)::define(cls, &EncodedFrames::target);
    decltype(EncodedFrames::frame)::define(cls, &EncodedFrames::frame);
    decltype(EncodedFrames::origin)::define(cls, &EncodedFrames::origin);
  }
  {
    using Py::Battle::OutputBuffer;
    namespace D = Doc::OutputBuffer;
    // Only size is required. The two widths default to the encoder's own constants, so
    // OutputBuffer(64) has 64 as its size and those widths. The defaults are converted to Python
    // values once, at registration.
    py::class_<OutputBuffer>(m, "OutputBuffer", D::about)
        .def(py::init<std::size_t, std::size_t, std::size_t>(), py::arg("size"),
             py::arg("pokemon_out_dim") = Encode::Battle::pokemon_out_dim,
             py::arg("active_out_dim") = Encode::Battle::active_out_dim, D::init)
        .def_readonly("size", &OutputBuffer::size, D::size)
        .def_readonly("pokemon_out_dim", &OutputBuffer::pokemon_out_dim, D::pokemon_out_dim)
        .def_readonly("active_out_dim", &OutputBuffer::active_out_dim, D::active_out_dim)
        .def_readonly("pokemon", &OutputBuffer::pokemon, D::pokemon)
        .def_readonly("active_pokemon", &OutputBuffer::active_pokemon, D::active_pokemon)
        .def_readonly("sides", &OutputBuffer::sides, D::sides)
        .def_readonly("value", &OutputBuffer::value, D::value)
        .def_readonly("logit", &OutputBuffer::logit, D::logit)
        .def_readonly("policy_logit", &OutputBuffer::policy_logit, D::policy_logit)
        .def_readonly("policy", &OutputBuffer::policy, D::policy)
        .def("clear", &OutputBuffer::clear, D::clear);
  }
  for (const char *name : {"BattleFrames", "EncodedBattleFrames", "OutputBuffer"})
    refuse_bare_new(m.attr(name));
}

}  // namespace Py::Module
