#pragma once
// The one place that turns a ParamI into its concrete class. visit() calls
// a function object with the parameter as its class (ParamIntC&, ...,
// ParamQuatC&); param_cast<P>() gives one class or null. The class list is
// held to the kind table (param_kind.h) at compile time: one class per row,
// in the same order, with the row's type id and controller.
//
// Cost: a virtual get_type() and a comparison per class; no allocation.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_kind.h"
#include "composition/param_link.h"
#include "composition/param_quat.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"

namespace Composition {

// Every parameter class, in the order of PARAM_KINDS.
using ParamClassesT =
    std::tuple<ParamIntC, ParamFloatC, ParamVector2C, ParamVector3C, ParamColorC, ParamFileC, ParamLinkC, ParamQuatC>;

// The ranged value classes (float, vectors, quaternion), which share
// get_value / set_value / set_min_max over TivaTypes values.
template <typename P>
concept RangedValueParam = requires {
  typename P::ValueType;
};

namespace Detail {

template <std::size_t... I>
constexpr bool classes_match_kinds(std::index_sequence<I...>) {
  return ((std::tuple_element_t<I, ParamClassesT>::TYPE == PARAM_KINDS[I].type &&
           std::tuple_element_t<I, ParamClassesT>::CONTROLLER == PARAM_KINDS[I].controller) &&
          ...);
}

constexpr bool kinds_in_order() {
  for (std::size_t i = 1; i < PARAM_KIND_COUNT; ++i)
    if (PARAM_KINDS[i - 1].type >= PARAM_KINDS[i].type) return false;
  return true;
}

template <typename P>
constexpr bool ranged_components_match() {
  if constexpr (RangedValueParam<P>)
    return P::COMPONENTS == find_param_kind(P::TYPE)->components;
  else
    return true;
}

template <std::size_t... I>
constexpr bool components_match(std::index_sequence<I...>) {
  return (ranged_components_match<std::tuple_element_t<I, ParamClassesT>>() && ...);
}

constexpr auto CLASS_INDEXES = std::make_index_sequence<std::tuple_size_v<ParamClassesT>>();

}  // namespace Detail

static_assert(std::tuple_size_v<ParamClassesT> == PARAM_KIND_COUNT, "one parameter class per row of PARAM_KINDS");
static_assert(Detail::kinds_in_order(), "PARAM_KINDS rows go by ascending type id, each id once");
static_assert(Detail::classes_match_kinds(Detail::CLASS_INDEXES),
              "ParamClassesT and PARAM_KINDS name the same type id and controller at every position");
static_assert(Detail::components_match(Detail::CLASS_INDEXES), "a ranged class has as many components as its row says");

// The parameter as P, or null when it is of another class.
template <typename P>
P* param_cast(ParamI* param) {
  return param && param->get_type() == P::TYPE ? static_cast<P*>(param) : nullptr;
}
template <typename P>
const P* param_cast(const ParamI* param) {
  return param && param->get_type() == P::TYPE ? static_cast<const P*>(param) : nullptr;
}

namespace Detail {

// As const when the parameter is.
template <typename Param, typename P>
using AsT = std::conditional_t<std::is_const_v<Param>, const P, P>;

template <typename Param, typename F>
using VisitResultT = std::invoke_result_t<F&, AsT<Param, ParamIntC>&>;

template <typename Param, typename F, std::size_t I = 0>
VisitResultT<Param, F> visit_from(Param& param, F& f) {
  using P = std::tuple_element_t<I, ParamClassesT>;
  if (param.get_type() == P::TYPE) return f(static_cast<AsT<Param, P>&>(param));
  if constexpr (I + 1 < std::tuple_size_v<ParamClassesT>)
    return visit_from<Param, F, I + 1>(param, f);
  else if constexpr (!std::is_void_v<VisitResultT<Param, F>>)
    return VisitResultT<Param, F>{};
}

}  // namespace Detail

// Calls f with the parameter as its class and returns what f returns; every
// overload must return the same type. A parameter whose type id no class
// has (none is ever made) gets a value-initialised result.
template <typename F>
Detail::VisitResultT<ParamI, F> visit(ParamI& param, F&& f) {
  return Detail::visit_from<ParamI, F>(param, f);
}
template <typename F>
Detail::VisitResultT<const ParamI, F> visit(const ParamI& param, F&& f) {
  return Detail::visit_from<const ParamI, F>(param, f);
}

// Lambdas joined into one overload set for visit().
template <typename... F>
struct OverloadT : F... {
  using F::operator()...;
};
template <typename... F>
OverloadT(F...) -> OverloadT<F...>;

}  // namespace Composition
