#pragma once

// Every construct that nests in a function head or in a pattern, as one
// level of it reads: the table behind the deep-nesting tests and
// bench/deep_stack.cpp, which measures the stack each level takes.

#include <string>

namespace kalmo::testing {

enum class Place {
  ParamType,   // the type of a parameter: `async fn f(x: NEST) {}`
  ParamPat,    // a parameter's pattern: `async fn f(NEST: T) {}`
  WhereBound,  // `async fn f<T>(x: T) where T: NEST {}`
  ParamBound,  // `async fn f<T: NEST>(x: T) {}`
  CleanedPat,  // the input of the pattern cleaner
};

struct Construct {
  const char* name;
  // A level is `open` … `close`, around `inner`; `prefix` and `suffix`
  // surround the whole nest.
  const char* prefix;
  const char* open;
  const char* inner;
  const char* close;
  const char* suffix;
  Place place;
};

inline const Construct kConstructs[] = {
    {"references", "", "&", "u8", "", "", Place::ParamType},
    {"slices", "", "[", "u8", "]", "", Place::ParamType},
    {"arrays", "", "[", "u8", "; 1]", "", Place::ParamType},
    {"tuples", "", "(", "u8", ",)", "", Place::ParamType},
    {"parenthesised types", "", "(", "u8", ")", "", Place::ParamType},
    {"raw pointers", "", "*const ", "u8", "", "", Place::ParamType},
    {"generic arguments", "", "Vec<", "u8", ">", "", Place::ParamType},
    {"associated type bindings", "", "impl Iterator<Item = ", "u8", ">", "",
     Place::ParamType},
    {"fn pointer returns", "", "fn() -> ", "u8", "", "", Place::ParamType},
    {"fn pointer parameters", "", "fn(", "u8", ")", "", Place::ParamType},
    {"Fn() sugar", "", "Box<dyn Fn(", "u8", ")>", "", Place::ParamType},
    {"impl Fn() returns", "", "impl Fn() -> ", "u8", "", "", Place::ParamType},
    {"qualified paths", "", "<", "u8", " as Tr>::A", "", Place::ParamType},
    {"bounds in bounds", "", "impl Tr<", "u8", "> + Send", "",
     Place::ParamType},
    {"const argument parentheses", "[u8; ", "(", "1", ")", "]",
     Place::ParamType},
    {"const argument negations", "[u8; ", "-", "1", "", "]", Place::ParamType},
    {"const argument references", "[u8; ", "&", "1", "", "]", Place::ParamType},
    {"const argument arrays", "[u8; ", "[", "1", "]", "]", Place::ParamType},
    {"const argument tuples", "[u8; ", "(", "1", ",)", "]", Place::ParamType},
    {"const argument calls", "[u8; ", "f(", "1", ")", "]", Place::ParamType},
    {"const argument methods", "[u8; ", "", "1", ".f()", "]", Place::ParamType},
    {"const argument sums", "[u8; ", "", "1", " + 1", "]", Place::ParamType},
    {"const argument indexing", "[u8; ", "", "a", "[0]", "]", Place::ParamType},
    {"const argument casts", "[u8; ", "", "1", " as u8", "]", Place::ParamType},
    {"const argument closures", "[u8; ", "|x| ", "1", "", "]",
     Place::ParamType},
    {"const argument if-else", "[u8; if a { 1 } else ", "if a { 1 } else ",
     "{ 1 }", "", "]", Place::ParamType},
    {"const argument struct literals", "[u8; ", "S { a: ", "1", " }", "]",
     Place::ParamType},
    {"const generic parentheses", "A<{ ", "(", "1", ")", " }>",
     Place::ParamType},
    {"where clause bounds", "", "Tr<", "u8", ">", "", Place::WhereBound},
    {"generic parameter bounds", "", "Tr<", "u8", ">", "", Place::ParamBound},
    {"tuple patterns", "", "(", "x", ",)", "", Place::ParamPat},
    {"parenthesised patterns", "", "(", "x", ")", "", Place::ParamPat},
    {"reference patterns", "", "& ", "x", "", "", Place::ParamPat},
    {"slice patterns", "", "[", "x", "]", "", Place::ParamPat},
    {"tuple struct patterns", "", "Some(", "x", ")", "", Place::ParamPat},
    {"struct patterns", "", "S { a: ", "x", " }", "", Place::ParamPat},
    {"binding patterns", "", "x @ ", "y", "", "", Place::ParamPat},
    {"box patterns", "", "box ", "x", "", "", Place::ParamPat},
    {"cleaned tuples", "", "(ref a, ", "mut x", ")", "", Place::CleanedPat},
    {"cleaned tuple structs", "", "Some(", "ref x", ")", "", Place::CleanedPat},
    {"cleaned references", "", "& ", "ref x", "", "", Place::CleanedPat},
    {"cleaned or-patterns", "", "(a | ", "ref x", ")", "", Place::CleanedPat},
    {"cleaned structs", "", "S { a: ", "ref x", " }", "", Place::CleanedPat},
};

inline std::string repeat(const char* text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

inline std::string nest(const Construct& c, int levels) {
  return c.prefix + repeat(c.open, levels) + c.inner + repeat(c.close, levels) +
         c.suffix;
}

// The macro input that holds the nest.
inline std::string deep_source(const Construct& c, int levels) {
  switch (c.place) {
    case Place::ParamType:
      return "async fn f(x: " + nest(c, levels) + ") {}";
    case Place::ParamPat:
      return "async fn f(" + nest(c, levels) + ": T) {}";
    case Place::WhereBound:
      return "async fn f<T>(x: T) where T: " + nest(c, levels) + " {}";
    case Place::ParamBound:
      return "async fn f<T: " + nest(c, levels) + ">(x: T) {}";
    case Place::CleanedPat:
      return nest(c, levels);
  }
  return "";
}

}  // namespace kalmo::testing
