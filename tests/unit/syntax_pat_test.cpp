// Patterns: the tree each form gives, the two entries' handling of `|`,
// printing after an edit in place, errors and deep nesting.

#include <gtest/gtest.h>

#include <string>

#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "syntax_test_support.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

// Declared ahead because the two functions call each other: list renders its elements through
// shape, and shape's visitor uses list for the sequence forms.
std::string shape(const Pat& p);

// The space goes before each element, so an empty list gives `(tuple)` with no stray blank. A
// trailing comma leaves no mark: `(a,)` becomes `(tuple (ident a))`.
std::string list(const char* name, const Punctuated<Pat>& elems) {
  std::string out = std::string("(") + name;
  for (const Pat& elem : elems.items) out += " " + shape(elem);
  return out + ")";
}

// The structure of a pattern: kinds in parentheses, leaves as text.
std::string shape(const Pat& p) {
  struct Visitor {
    std::string operator()(const PatIdent& x) const {
      std::string out = "(ident";
      // Binding tokens are written in source order, which keeps `ref mut x` and `mut ref x`
      // distinct in the result.
      for (const TokenTree& t : x.binding_mode)
        out += " " + std::string(t.text());
      out += " " + std::string(x.ident.text());
      if (x.subpat) out += " @ " + shape(**x.subpat);
      return out + ")";
    }
    std::string operator()(const PatWild&) const { return "_"; }
    std::string operator()(const PatRest&) const { return "(rest)"; }
    std::string operator()(const PatLit& x) const {
      return std::string("(lit ") + (x.minus ? "-" : "") +
             std::string(x.token.text()) + ")";
    }
    std::string operator()(const PatRange& x) const {
      // Closed and Obsolete are tested by name, and any other limit falls through to `..`.
      const char* op = x.limits == RangeLimits::Closed     ? "..="
                       : x.limits == RangeLimits::Obsolete ? "..."
                                                           : "..";
      // An open end is an empty token list and is written as `_`, so `5..` gives `(range 5 .. _)`
      // and `..5` gives `(range _ .. 5)`.
      return std::string("(range ") +
             (x.start.empty() ? "_" : text_of(x.start)) + " " + op + " " +
             (x.end.empty() ? "_" : text_of(x.end)) + ")";
    }
    std::string operator()(const PatPath& x) const {
      // text_of puts no spaces between tokens, which is why `<T as Tr>::C` is expected as
      // `<TasTr>::C`.
      return "(path " + text_of(x.path) + ")";
    }
    std::string operator()(const PatTupleStruct& x) const {
      // The joined name is a temporary. Its c_str() stays valid until the call returns, and list
      // copies the text into its own string first.
      return list(("tuple-struct " + text_of(x.path)).c_str(), x.elems);
    }
    std::string operator()(const PatStruct& x) const {
      std::string out = "(struct " + text_of(x.path);
      for (const FieldPat& f : x.fields.items) {
        out += " ";
        if (!f.attrs.empty()) out += "#";
        // A shorthand field has no member, so `a` gives `(ident a)`, while `b: ref c` gives
        // `b:(ident ref c)`. Tuple-style indexes work the same way: `0: e` gives `0:(ident e)`.
        if (f.member) out += std::string(f.member->text()) + ":";
        out += shape(*f.pat);
      }
      // In a struct pattern `..` is stored apart from the fields, whereas in tuples and slices it
      // is an ordinary PatRest element.
      if (x.rest) out += " ..";
      return out + ")";
    }
    std::string operator()(const PatTuple& x) const {
      return list("tuple", x.elems);
    }
    std::string operator()(const PatParen& x) const {
      return "(paren " + shape(*x.inner) + ")";
    }
    std::string operator()(const PatSlice& x) const {
      return list("slice", x.elems);
    }
    std::string operator()(const PatRef& x) const {
      // The blank is part of both branches, giving `(& (ident x))` or `(&mut (ident x))`.
      return std::string("(&") + (x.mutability ? "mut " : " ") +
             shape(*x.inner) + ")";
    }
    std::string operator()(const PatOr& x) const {
      // The leading bar changes only the label. Even a single alternative makes an or-pattern when
      // the bar is there: `(| A)` gives `(paren (| or (ident A)))`.
      return list(x.leading_vert ? "| or" : "or", x.cases);
    }
    std::string operator()(const PatMacro& x) const {
      return "(macro " + text_of(x.path) + ")";
    }
    std::string operator()(const PatBox& x) const {
      return "(box " + shape(*x.inner) + ")";
    }
    std::string operator()(const PatType& x) const {
      return "(typed " + shape(*x.pat) + " " + text_of(x.ty) + ")";
    }
    std::string operator()(const PatGroup& x) const {
      return "(group " + shape(*x.inner) + ")";
    }
    std::string operator()(const PatVerbatim&) const { return "<verbatim>"; }
  };
  return p.node.visit(Visitor{});
}

struct ShapeCase {
  const char* source;
  const char* shape;
};

TEST(SyntaxPat, EveryForm) {
  // Several rows pin down near misses. `(a)` is a paren but `(a,)` and `(..)` are tuples. A lone
  // name such as `None` is read as a binding, since syntax alone cannot tell it from a constant,
  // while `Self` is a path. `x @ A | B` splits at the bar first, so the `@` covers only `A`.
  const ShapeCase cases[] = {
      {"ref mut x @ Some(y)",
       "(ident ref mut x @ (tuple-struct Some (ident y)))"},
      {"mut ref x", "(ident mut ref x)"},
      {"r#ref", "(ident ref)"},
      {"_", "_"},
      {"(a, .., b)", "(tuple (ident a) (rest) (ident b))"},
      {"(a)", "(paren (ident a))"},
      {"(a,)", "(tuple (ident a))"},
      {"(..)", "(tuple (rest))"},
      {"()", "(tuple)"},
      {"[first, rest @ ..]", "(slice (ident first) (ident rest @ (rest)))"},
      {"-1", "(lit -1)"},
      {"b'x'", "(lit b'x')"},
      {"\"s\"", "(lit \"s\")"},
      {"true", "(lit true)"},
      {"-5..=-1", "(range -5 ..= -1)"},
      {"'a'..='z'", "(range 'a' ..= 'z')"},
      {"0..10", "(range 0 .. 10)"},
      {"5..", "(range 5 .. _)"},
      {"..=b::MAX", "(range _ ..= b::MAX)"},
      {"..5", "(range _ .. 5)"},
      {"A::MIN...0", "(range A::MIN ... 0)"},
      {"<T as Tr>::C", "(path <TasTr>::C)"},
      {"None", "(ident None)"},
      {"a::B", "(path a::B)"},
      {"Self", "(path Self)"},
      {"Foo::<u8>::Bar(x, ..)",
       "(tuple-struct Foo::<u8>::Bar (ident x) (rest))"},
      {"P { a, b: ref c, #[cfg(x)] mut d, 0: e, box f, .. }",
       "(struct P (ident a) b:(ident ref c) #(ident mut d) 0:(ident e) (box "
       "(ident f)) ..)"},
      {"&x", "(& (ident x))"},
      {"&mut x", "(&mut (ident x))"},
      // A joint `&&` is two nested reference patterns.
      {"&&mut x", "(& (&mut (ident x)))"},
      {"&(0..=5)", "(& (paren (range 0 ..= 5)))"},
      {"Some(Ok(v) | Err(v))",
       "(tuple-struct Some (or (tuple-struct Ok (ident v)) (tuple-struct Err "
       "(ident v))))"},
      {"x @ A | B", "(or (ident x @ (ident A)) (ident B))"},
      {"| A | B", "(| or (ident A) (ident B))"},
      {"(| A)", "(paren (| or (ident A)))"},
      {"m!(a) | n![b]", "(or (macro m) (macro n))"},
      {"box ref x", "(box (ident ref x))"},
  };
  for (const ShapeCase& c : cases) {
    Result<Pat> p = parse_all(lex_ok(c.source), parse_pat);
    ASSERT_TRUE(p.ok()) << c.source << ": " << p.error().message();
    EXPECT_EQ(shape(p.value()), c.shape) << c.source;
    // The shape leaves out details such as trailing commas and the contents of attributes, so the
    // printed tokens are compared with the source as well.
    EXPECT_TOKENS_EQ(to_token_stream(p.value()), c.source);
  }
}

// `ref pin mut x` binds by pinned reference; `&pin mut x` matches one.
TEST(SyntaxPat, PinnedBindingsAndReferences) {
  TokenStream binding = lex_ok("ref pin mut x");
  auto ident = parse_all(binding, parse_pat);
  ASSERT_TRUE(ident.ok()) << error_message(ident);
  const PatIdent* p = ident->node.get_if<PatIdent>();
  ASSERT_NE(p, nullptr);
  // The three tokens are `ref`, `pin` and `mut`; the name `x` is held separately in `ident`.
  EXPECT_EQ(p->binding_mode.size(), 3u);
  EXPECT_TRUE(p->by_ref());
  EXPECT_SAME_TREES(print_node(ident.value()), binding);

  TokenStream reference = lex_ok("&pin const x");
  auto ref = parse_all(reference, parse_pat);
  ASSERT_TRUE(ref.ok()) << error_message(ref);
  // The shape text shows neither `pin` nor `const`, so the node's fields are read directly. An
  // explicit `const` is stored in `mutability` too, which means a filled field does not by itself
  // mean `mut`.
  const PatRef* r = ref->node.get_if<PatRef>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pin->text(), "pin");
  EXPECT_EQ(r->mutability->text(), "const");
  EXPECT_SAME_TREES(print_node(ref.value()), reference);
}

TEST(SyntaxPat, NoTopAlternativesStopsBeforeTheBar) {
  TokenStream tokens = lex_ok("A | B");
  Cursor c(tokens);
  Result<Pat> p = parse_pat_no_top_alt(c);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(shape(p.value()), "(ident A)");
  // The two trees left are `|` and `B`: the bar is not consumed.
  EXPECT_EQ(c.remaining(), 2u);

  // A closure parameter list: the pattern ends before the closing `|`.
  tokens = lex_ok("(a, b)| x");
  Cursor params(tokens);
  ASSERT_TRUE(parse_pat_no_top_alt(params).ok());
  EXPECT_TRUE(params.peek_punct('|'));

  // This entry refuses a leading bar as well as a separating one. In the next line the pattern `A`
  // itself parses, and parse_all fails on the leftover `| B`.
  EXPECT_FALSE(parse_all(lex_ok("| A"), parse_pat_no_top_alt).ok());
  EXPECT_FALSE(parse_all(lex_ok("A | B"), parse_pat_no_top_alt).ok());
  // Alternatives inside a group are fine.
  EXPECT_TRUE(parse_all(lex_ok("Some(A | B)"), parse_pat_no_top_alt).ok());
}

TEST(SyntaxPat, EditedPatternPrintsTheRemainingTokensWithTheirSpans) {
  TokenStream tokens = lex_ok("Some((ref a, &mut b))");
  Result<Pat> p = parse_all(tokens, parse_pat);
  ASSERT_TRUE(p.ok());
  auto* some = p->get_if<PatTupleStruct>();
  ASSERT_NE(some, nullptr);
  auto* tuple = some->elems[0].get_if<PatTuple>();
  ASSERT_NE(tuple, nullptr);
  // Only the two modifier fields are emptied. Nothing else is told of the change, so printing has
  // to work from the tree's current fields and not from a saved copy of the source.
  tuple->elems[0].get_if<PatIdent>()->binding_mode.clear();
  tuple->elems[1].get_if<PatRef>()->mutability.reset();

  TokenStream printed = to_token_stream(p.value());
  EXPECT_TOKENS_EQ(printed, "Some((a, &b))");
  EXPECT_SPAN_AT(printed[0].span(), 1, 1);
  EXPECT_SPAN_AT(printed[1].span(), 1, 5);  // the parentheses keep theirs
  const TokenTree* a = find_token(printed, "a");
  const TokenTree* b = find_token(printed, "b");
  const TokenTree* amp = find_token(printed, "&");
  // find_token gives pointers, so all three are checked before their spans are read.
  ASSERT_TRUE(a && b && amp);
  // Columns are those of the original `Some((ref a, &mut b))`. Had the printed text `Some((a,
  // &b))` been lexed afresh, `a` would sit at column 7 and not 11, and `b` at 11 and not 19.
  EXPECT_SPAN_AT(a->span(), 1, 11);
  EXPECT_SPAN_AT(amp->span(), 1, 14);
  EXPECT_SPAN_AT(b->span(), 1, 19);
}

// A `$p:pat` substitution arrives in an invisible group, which is read
// through and printed back in its group.
TEST(SyntaxPat, InvisibleGroupsAreReadThrough) {
  TokenStream inner = lex_ok("ref x | Some(y)");
  TokenTree group = TokenTree::group(Delimiter::None, inner, inner[0].span());
  // The entry that refuses top-level alternatives accepts them here, because the group encloses
  // the bar just as parentheses would.
  Result<Pat> p = parse_all(TokenStream(group), parse_pat_no_top_alt);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(shape(p.value()),
            "(group (or (ident ref x) (tuple-struct Some (ident y))))");
  TokenStream printed = to_token_stream(p.value());
  // The group must come back as one tree. Flattening it would expose the `|` to whatever surrounds
  // the pattern.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].is_group(Delimiter::None));
  EXPECT_TOKENS_EQ(printed[0].stream(), inner);

  TokenStream other(
      TokenTree::group(Delimiter::None, lex_ok("1 +"), Span::call_site()));
  // `1 +` is no pattern, yet an invisible group with such contents is kept whole as a verbatim
  // node and does not fail the parse.
  Result<Pat> verbatim = parse_all(other, parse_pat);
  ASSERT_TRUE(verbatim.ok());
  EXPECT_EQ(shape(verbatim.value()), "<verbatim>");
}

TEST(SyntaxPat, ErrorsPointAtTheOffendingToken) {
  struct Case {
    const char* source;
    const char* message;
    uint32_t column;
  };
  // Columns count from 1. For `&0..=5` the error sits on the `..=` at column 3, not on the `0`,
  // and for `P { .., a }` on the comma at column 7, since only the closing brace may follow the
  // rest marker.
  const Case cases[] = {
      {"mut self", "expected identifier after binding mode", 5},
      {"&0..=5", "the range pattern here has ambiguous interpretation", 3},
      {"const { 1 }", "const blocks cannot be used as patterns", 1},
      {"P { .., a }", "expected `}`", 7},
      {"-a", "expected literal", 2},
      {"(,)", "expected pattern", 2},
  };
  for (const Case& c : cases) {
    Result<Pat> p = parse_all(lex_ok(c.source), parse_pat);
    ASSERT_FALSE(p.ok()) << c.source;
    EXPECT_EQ(p.error().message(), c.message) << c.source;
    // The position is taken from the first message of the error.
    EXPECT_SPAN_AT(p.error().messages()[0].start, 1, c.column) << c.source;
  }
}

TEST(SyntaxPat, DeepNestingFailsCleanly) {
  constexpr int kDepth = 100000;
  // Each source nests 100000 levels through a different form: parentheses, slices, references, `@`
  // subpatterns and tuple structs. The `&` and `@` sources contain no groups, so their depth
  // arises only in the parser. Every form has to count towards the limit, or its recursion could
  // exhaust the stack instead of returning an error.
  const std::string deep[] = {
      std::string(kDepth, '(') + "x" + std::string(kDepth, ')'),
      std::string(kDepth, '[') + "x" + std::string(kDepth, ']'),
      std::string(kDepth, '&') + "x",
      [] {
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "a @ ";
        return s + "_";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "S(";
        return s + "x" + std::string(kDepth, ')');
      }(),
  };
  for (const std::string& source : deep) {
    Result<Pat> p = parse_all(lex_ok(source), parse_pat);
    // Only the first 20 characters are shown on failure, as the sources run to hundreds of
    // thousands.
    ASSERT_FALSE(p.ok()) << source.substr(0, 20);
    EXPECT_EQ(p.error().message(), "nesting is too deep");
  }
  // Alternatives are a flat list, however many there are.
  std::string many = "A";
  // This makes 100001 alternatives side by side, which must parse: the limit applies to depth and
  // not to the number of siblings.
  for (int i = 0; i < kDepth; ++i) many += " | A";
  EXPECT_TRUE(parse_all(lex_ok(many), parse_pat).ok());
}

}  // namespace
}  // namespace kalmo::syntax
