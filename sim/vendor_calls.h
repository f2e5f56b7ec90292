#pragma once

// The vendor's entry points as typed calls, made from src/binding/entry_points.def: one type
// per entry point (sim::entry::csd, sim::entry::start, ...) holding its arguments as the
// adapter gave them, in the entry point's own types and order, with its name and whether
// it is a query (hands out a result record). The engine builds one per call and hands it to
// a backend (sim/backend.h), which reads the arguments by name:
//
//     const auto& [codes, indicators, options, result] = call.arguments;

#include <string_view>
#include <tuple>

#include "binding/eq_types.h"

namespace sim::entry {

// The parameters of a function type, as a tuple.
template <class Signature>
struct ArgumentsOf;

template <class Returned, class... Parameters>
struct ArgumentsOf<Returned(Parameters...)> {
    using Type = std::tuple<Parameters...>;
};

#define TESSAL_SIM_CALL(returnType, entryPoint, params, query) \
    struct entryPoint {                                        \
        static constexpr std::string_view kName = #entryPoint; \
        static constexpr bool kQuery = query;                  \
        using Returned = returnType;                           \
        ArgumentsOf<returnType params>::Type arguments;        \
    };
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args) \
    TESSAL_SIM_CALL(returnType, name, params, false)
#define TESSAL_VENDOR_QUERY_ENTRY_POINT(returnType, name, params, args) \
    TESSAL_SIM_CALL(returnType, name, params, true)
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"
#undef TESSAL_SIM_CALL

// Whether the entry point of this name is a query: its calls carry a record.
inline bool isQuery(std::string_view entryPoint) {
#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args)
#define TESSAL_VENDOR_QUERY_ENTRY_POINT(returnType, name, params, args) \
    if (entryPoint == #name) return true;
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"
    return false;
}

}  // namespace sim::entry
