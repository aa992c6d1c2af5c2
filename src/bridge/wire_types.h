// The types of the host's method signatures, as the method table names
// them: tags for the wire form only. Each side of the wire gives them its
// own values and codec (the client in bridge/client_codec.h, the fake host
// in tests/host), so both are generated from the one table.
#pragma once

namespace tavrin::wire {

namespace types {

struct Unit {};
struct Bool {};
struct Usize {};
// str and String: usize length, then UTF-8.
struct Str {};
// Handles. A `...Ref` argument lends the handle; the plain one hands it over.
struct Stream {};
struct StreamRef {};
struct Span {};
struct SourceFile {};
struct SourceFileRef {};
struct FreeFunctions {};
// Symbols travel as their text, in both directions.
struct Symbol {};
struct Tree {};
struct Literal {};
struct Diagnostic {};
// Range<usize>: start, end. Bound<usize>: Included, Excluded (+usize), Unbounded.
struct Range {};
struct Bound {};

template <class T>
struct Option {};
template <class T>
struct Vec {};
template <class T, class E>
struct Result {};

template <class T>
using OrText = Result<T, Str>;
template <class T>
using OrUnit = Result<T, Unit>;

// The value of a Result, of which the wire carries only the Ok payload: the
// host reports the error as the request's panic instead.
template <class R>
struct OkOrPanic {};

// The signature of a method that a generation does not have.
struct Absent {};

}  // namespace types

}  // namespace tavrin::wire
