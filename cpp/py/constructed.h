#pragma once

// Argument conversion that refuses an instance whose C++ value was never
// constructed. Such an instance comes from any __new__ that skips __init__
// (a subclass's, or a base's called with the class as argument); the
// binding layer would otherwise hand methods a fresh, uninitialised value.
// Specialise the caster of every bound class with ZODIZADIVE_CONSTRUCTED_ONLY,
// before the registrations, in the one file that registers them.

#include <pybind11/pybind11.h>

#include <string>
#include <typeinfo>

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
