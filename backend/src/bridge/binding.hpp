/*
 * Adapts typed methods to one uniform call on a JSON array. The callable that bind makes checks
 * the array and its length, has decodeAll fill a tuple with the typed values, calls the method on
 * them and hands a non-void result to encode. A failed check or decoding ends the call early with
 * a badArguments outcome, so the method runs only once its whole argument list has decoded. The
 * callable captures nothing, so whatever calls share lives in the App passed in.
 */
#pragma once

#include <cstddef>
#include <expected>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "bridge/json_forms.hpp"
#include "bridge/operations.hpp"

// Turns a member function of App into an Operation: the parameter types say
// how each JSON argument is decoded, the return type how the answer is sent.
namespace mervo::binding {

template <class Method>
struct MethodTraits;

// Matches only non-const member functions; for a const one the undefined primary template stops
// the build. Arguments drops references and const, so a const std::string& parameter gets a
// std::string that the tuple owns.
template <class R, class... Params>
struct MethodTraits<R (App::*)(Params...)> {
    using Return = R;
    using Arguments = std::tuple<std::remove_cvref_t<Params>...>;
};

inline CallOutcome badArguments(std::string detail) {
    return {CallOutcome::Kind::badArguments, nullptr, "error parsing arguments: " + std::move(detail)};
}

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// A text result (a library document of megabytes) is not checked for UTF-8
// here: the call's JSON text checks it while it measures it, and replaces
// what is broken as toJson would (CallResultText).
template <class V>
Json resultJson(V&& value) {
    if constexpr (std::is_same_v<std::remove_cvref_t<V>, std::string>) {
        return Json(std::forward<V>(value));
    } else {
        return toJson(std::forward<V>(value));
    }
}

template <class R>
CallOutcome encode(R&& result) {
    using T = std::remove_cvref_t<R>;
    if constexpr (IsExpected<T>::value) {
        if (!result) return {CallOutcome::Kind::failed, nullptr, result.error().message()};
        if constexpr (std::is_void_v<typename T::value_type>) {
            return {CallOutcome::Kind::succeeded, nullptr, {}};
        } else {
            return {CallOutcome::Kind::succeeded, resultJson(*std::forward<R>(result)), {}};
        }
    } else {
        return {CallOutcome::Kind::succeeded, resultJson(std::forward<R>(result)), {}};
    }
}

// The array must hold at least as many elements as the tuple, which bind checks first. Elements
// are moved from, so the array is spent afterwards.
template <class Tuple, std::size_t... I>
std::optional<CallOutcome> decodeAll(Json& arguments, Tuple& decoded, std::index_sequence<I...>) {
    std::optional<CallOutcome> failure;
    [[maybe_unused]] auto decodeOne = [&](auto index, auto& slot) {
        // The fold below runs left to right, so after a failure the later arguments are skipped
        // and the message names the first bad one, counted from 1.
        if (failure) return;
        using T = std::remove_cvref_t<decltype(slot)>;
        // The null pointer only carries the type that selects the fromJson overload.
        auto value = fromJson(std::move(arguments[index.value]), static_cast<T*>(nullptr));
        if (!value) {
            failure = badArguments(fmt::format("argument {}: {}", index.value + 1, value.error().message()));
            return;
        }
        slot = std::move(*value);
    };
    (decodeOne(std::integral_constant<std::size_t, I>{}, std::get<I>(decoded)), ...);
    return failure;
}

template <auto Method>
Operation bind() {
    return [](App& app, Json& arguments) -> CallOutcome {
        using Traits = MethodTraits<decltype(Method)>;
        using Arguments = typename Traits::Arguments;
        // Default arguments are not part of a method's type, so the page must send a value for
        // each parameter.
        constexpr std::size_t expected = std::tuple_size_v<Arguments>;
        if (!arguments.is_array()) return badArguments("the arguments must be a JSON array");
        if (arguments.size() != expected) {
            return badArguments(
                fmt::format("expected {} argument{}, got {}", expected, expected == 1 ? "" : "s", arguments.size()));
        }
        Arguments decoded;
        if (auto failure = decodeAll(arguments, decoded, std::make_index_sequence<expected>{})) return *failure;
        if constexpr (std::is_void_v<typename Traits::Return>) {
            std::apply([&](auto&... values) { (app.*Method)(values...); }, decoded);
            return {CallOutcome::Kind::succeeded, nullptr, {}};
        } else {
            return encode(std::apply([&](auto&... values) { return (app.*Method)(values...); }, decoded));
        }
    };
}

}  // namespace mervo::binding
