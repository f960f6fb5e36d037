#pragma once

// `KALMO_INLINE_ONCE` marks a small helper that has one caller: it is always
// inlined there. g++ spends about a million instructions on every function
// it emits, however small, which is more than such a helper's body costs
// it inside its caller; at -Og, as the core is built, g++ would call it.
// Helpers that a recursive grammar function calls keep their own frame
// unless they are leaves with few locals, so that no level of the
// recursion grows.
#define KALMO_INLINE_ONCE [[gnu::always_inline]] inline

// The same for a lambda with one call, written after its parameters:
// `[&](Cursor& c) KALMO_LAMBDA_INLINE { … }`. MSVC has no such attribute.
#if defined(__GNUC__) || defined(__clang__)
#define KALMO_LAMBDA_INLINE __attribute__((always_inline))
#else
#define KALMO_LAMBDA_INLINE
#endif
