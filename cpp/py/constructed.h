#pragma once

// Argument conversion that refuses an instance whose C++ value was never
// constructed. Such an instance comes from any __new__ that skips __init__
// (a subclass's, or a base's called with the class as argument); the
// binding layer would otherwise hand methods a fresh, uninitialised value.
// Specialise the caster of every bound class with ZODIZADIVE_CONSTRUCTED_ONLY,
// before the registrations, in py/init.h, which every registering file
// includes first: all of them must see the same caster.

#include <pybind11/pybind11.h>

#include <string>
#include <typeinfo>

#include "py/docstrings.h"

namespace Py {

inline void refuse_unconstructed(pybind11::handle src, const std::type_info &cpp_type) {
  namespace detail = pybind11::detail;
  detail::type_info *info = detail::get_type_info(cpp_type);
  if (!src || !info || !PyObject_TypeCheck(src.ptr(), info->type)) return;
  auto *inst = reinterpret_cast<detail::instance *>(src.ptr());
  const detail::value_and_holder vh = inst->get_value_and_holder(info, false);
  if (vh && vh.holder_constructed()) return;
  const std::string name = Py_TYPE(src.ptr())->tp_name;
  throw pybind11::type_error(name + " object was never constructed (its __init__ did not run); call " + name +
                             "(...) to make one");
}

// Cls.__new__(Cls) on its own (as copy and pickle call it) would hand Python
// an object whose C++ value was never constructed, and any use of it reads
// uninitialised memory. Cls(...) reaches the type's tp_new slot directly, so
// the slot is kept and only the attribute a direct call finds is replaced;
// Python subclasses still construct through it.
inline void refuse_bare_new(pybind11::handle cls) {
  auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
  const newfunc slot = type->tp_new;
  pybind11::object original = cls.attr("__new__");
  const std::string name = type->tp_name;
  cls.attr("__new__") = pybind11::staticmethod(pybind11::cpp_function(
      [type, original, name](pybind11::handle klass, pybind11::args, pybind11::kwargs) -> pybind11::object {
        if (klass.ptr() != reinterpret_cast<PyObject *>(type)) return original(klass);
        throw pybind11::type_error(name + ".__new__() alone gives an unusable object; call " + name +
                                   "(...) instead");
      },
      Py::Doc::bare_new));
  type->tp_new = slot;
  PyType_Modified(type);
}

}  // namespace Py

#define ZODIZADIVE_CONSTRUCTED_ONLY(T)                \
  namespace pybind11::detail {                        \
  template <>                                         \
  class type_caster<T> : public type_caster_base<T> { \
   public:                                            \
    bool load(handle src, bool convert) {             \
      ::Py::refuse_unconstructed(src, typeid(T));     \
      return type_caster_base<T>::load(src, convert); \
    }                                                 \
  };                                                  \
  }
