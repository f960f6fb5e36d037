// Patterns: every form read, the binding modes the grammar reports and the
// groups that hold them, the two entries' handling of `|`, invisible
// groups, errors and deep nesting.

#include <gtest/gtest.h>

#include <string>

#include "support/syntax/parse_forms.h"
#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "syntax_test_support.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

// The entries of `modes`, in order: a group as its opening delimiter (an
// invisible one as `<none>`), any other tree as its text.
std::string entries(const BindingModes& modes) {
  std::string out;
  for (const TokenTree* t : modes.trees) {
    if (!out.empty()) out += " ";
    if (!t->is_group()) {
      out += t->text();
    } else if (t->is_group(Delimiter::Parenthesis)) {
      out += "(";
    } else if (t->is_group(Delimiter::Bracket)) {
      out += "[";
    } else if (t->is_group(Delimiter::Brace)) {
      out += "{";
    } else {
      out += "<none>";
    }
  }
  return out;
}

// Whether `tree` is one of the trees of `stream`, at any depth.
bool holds(const TokenStream& stream, const TokenTree* tree) {
  for (const TokenTree& t : stream) {
    if (&t == tree || (t.is_group() && holds(t.stream(), tree))) return true;
  }
  return false;
}

// Reads all of `tokens` as a pattern, collecting its binding modes.
Status read_pat(const TokenStream& tokens, BindingModes& modes) {
  return parse_all(tokens, [&](Cursor& c) { return recognize_pat(c, &modes); });
}

struct FormCase {
  const char* source;
  // The binding modes and the groups that hold them.
  const char* modes;
  // How many trees a pattern without top-level alternatives takes: all of
  // them (0 here) unless the source is several alternatives.
  size_t first_alternative = 0;
};

// Reads `c.source` as a pattern: the binding modes it lists, that they are
// the input's own trees, that the whole input prints back, and where a
// pattern without top-level alternatives stops.
void expect_form(const FormCase& c) {
  TokenStream tokens = lex_ok(c.source);
  BindingModes modes;
  Status read = read_pat(tokens, modes);
  ASSERT_TRUE(read.ok()) << c.source << ": " << read.error().message();
  EXPECT_EQ(entries(modes), c.modes) << c.source;
  // Every entry is a tree of the input, not a copy.
  for (const TokenTree* t : modes.trees) {
    EXPECT_TRUE(holds(tokens, t)) << c.source;
  }
  auto range = parse_all(tokens, parse_pat);
  ASSERT_TRUE(range.ok()) << c.source;
  EXPECT_SAME_TREES(print_node(range.value()), tokens);

  Cursor single(tokens);
  if (tokens.size() > 0 && tokens[0].is_punct('|')) {
    EXPECT_FALSE(parse_pat_no_top_alt(single).ok()) << c.source;
    return;
  }
  ASSERT_TRUE(parse_pat_no_top_alt(single).ok()) << c.source;
  EXPECT_EQ(single.position(),
            c.first_alternative ? c.first_alternative : tokens.size())
      << c.source;
}

TEST(SyntaxPat, EveryForm) {
  const FormCase cases[] = {
      {"ref mut x @ Some(y)", "ref mut"},
      {"mut ref x", "mut ref"},
      // A raw identifier is a name, never a binding mode.
      {"r#ref", ""},
      {"_", ""},
      {"(a, .., b)", ""},
      {"(a)", ""},
      {"(a,)", ""},
      {"(..)", ""},
      {"()", ""},
      {"[first, rest @ ..]", ""},
      {"-1", ""},
      {"b'x'", ""},
      {"\"s\"", ""},
      {"true", ""},
      {"-5..=-1", ""},
      {"'a'..='z'", ""},
      {"0..10", ""},
      {"5..", ""},
      {"..=b::MAX", ""},
      {"..5", ""},
      {"A::MIN...0", ""},
      {"<T as Tr>::C", ""},
      {"None", ""},
      {"a::B", ""},
      {"Self", ""},
      {"Foo::<u8>::Bar(x, ..)", ""},
      {"P { a, b: ref c, #[cfg(x)] mut d, 0: e, box f, .. }", "{ ref mut"},
      {"&x", ""},
      {"&mut x", "mut"},
      // A joint `&&` is two nested reference patterns; `mut` belongs to
      // the inner one.
      {"&&mut x", "mut"},
      {"&(0..=5)", ""},
      {"Some(Ok(v) | Err(v))", ""},
      {"x @ A | B", "", 3},
      {"| A | B", ""},
      {"(| A)", ""},
      {"m!(a) | n![b]", "", 3},
      // A macro's tokens are not a pattern: nothing in them is a mode.
      {"m!(ref a)", ""},
      {"box ref x", "ref"},
      {"Some((ref a, [mut b]), c, S { d: &mut e })", "( ( ref [ mut { mut"},
      {"S { f: (ref a), g: T(mut b) }", "{ ( ref ( mut"},
      {"&mut &mut ref mut x", "mut mut ref mut"},
      {"(A | ref a, B)", "( ref"},
  };
  for (const FormCase& c : cases) expect_form(c);
}

// The entries are the input's own trees, in source order, each group
// before what it holds.
TEST(SyntaxPat, BindingModesAreTheInputTreesInSourceOrder) {
  TokenStream tokens = lex_ok("Some((ref a, &mut b))");
  BindingModes modes;
  ASSERT_TRUE(read_pat(tokens, modes).ok());
  const TokenTree& some_group = tokens[1];
  const TokenTree& tuple = some_group.stream()[0];
  const TokenStream& elems = tuple.stream();
  ASSERT_EQ(modes.trees.size(), 4u);
  EXPECT_EQ(modes.trees[0], &some_group);
  EXPECT_EQ(modes.trees[1], &tuple);
  EXPECT_EQ(modes.trees[2], &elems[0]);  // ref
  EXPECT_EQ(modes.trees[3], &elems[4]);  // mut, after `a`, `,` and `&`

  // Without a place for them, nothing is collected and the verdict is the
  // same.
  Cursor c(tokens);
  EXPECT_TRUE(recognize_pat(c).ok());
  EXPECT_TRUE(c.eof());
}

// Binding modes are only what stands before a name or after `&`: a `mut`
// that starts a name's path or a `ref` in a range bound is something else.
TEST(SyntaxPat, OnlyBindingModesAreReported) {
  for (const char* source : {"x", "Some(x)", "r#mut", "r#ref @ _",
                             "S { r#mut: _ }", "&r#mut", "[_, ..]"}) {
    BindingModes modes;
    ASSERT_TRUE(read_pat(lex_ok(source), modes).ok()) << source;
    EXPECT_EQ(entries(modes), "") << source;
  }
}

// `ref pin mut x` binds by pinned reference; `&pin mut x` matches one.
TEST(SyntaxPat, PinnedBindingsAndReferences) {
  const FormCase cases[] = {
      {"ref pin mut x", "ref pin mut"},
      {"ref pin const x", "ref pin const"},
      {"&pin const x", "pin const"},
      {"&pin mut x", "pin mut"},
      // `pin` alone is a name.
      {"pin", ""},
      {"&pin", ""},
      {"ref pin", "ref"},
  };
  for (const FormCase& c : cases) expect_form(c);
}

TEST(SyntaxPat, NoTopAlternativesStopsBeforeTheBar) {
  TokenStream tokens = lex_ok("A | B");
  Cursor c(tokens);
  Result<TokenRange> p = parse_pat_no_top_alt(c);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->size(), 1u);
  EXPECT_EQ(c.remaining(), 2u);

  // A closure parameter list: the pattern ends before the closing `|`.
  tokens = lex_ok("(a, b)| x");
  Cursor params(tokens);
  ASSERT_TRUE(parse_pat_no_top_alt(params).ok());
  EXPECT_TRUE(params.peek_punct('|'));

  EXPECT_FALSE(parse_all(lex_ok("| A"), parse_pat_no_top_alt).ok());
  EXPECT_FALSE(parse_all(lex_ok("A | B"), parse_pat_no_top_alt).ok());
  // Alternatives inside a group are fine.
  EXPECT_TRUE(parse_all(lex_ok("Some(A | B)"), parse_pat_no_top_alt).ok());
  // With alternatives, the whole `A | B` is one pattern; `||` is not a bar.
  EXPECT_TRUE(parse_all(lex_ok("A | B"), parse_pat).ok());
  Cursor closure(tokens = lex_ok("A || B"));
  ASSERT_TRUE(parse_pat(closure).ok());
  EXPECT_EQ(closure.position(), 1u);
}

// A `$p:pat` substitution arrives in an invisible group, which is read
// through: its binding modes are reported with the group before them. An
// invisible group with something else inside is kept as it is, and
// nothing inside it is reported.
TEST(SyntaxPat, InvisibleGroupsAreReadThrough) {
  TokenStream inner = lex_ok("ref x | Some(y)");
  TokenTree group = TokenTree::group(Delimiter::None, inner, inner[0].span());
  TokenStream tokens(group);
  BindingModes modes;
  Status read = parse_all(
      tokens, [&](Cursor& c) { return recognize_pat_no_top_alt(c, &modes); });
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(entries(modes), "<none> ref");
  EXPECT_EQ(modes.trees[0], &tokens[0]);
  auto range = parse_all(tokens, parse_pat_no_top_alt);
  ASSERT_TRUE(range.ok());
  EXPECT_SAME_TREES(print_node(range.value()), tokens);

  for (const char* contents : {"1 +", "ref x = y", "(ref a, mut b) |"}) {
    TokenStream other(
        TokenTree::group(Delimiter::None, lex_ok(contents), Span::call_site()));
    BindingModes none;
    Status kept =
        parse_all(other, [&](Cursor& c) { return recognize_pat(c, &none); });
    ASSERT_TRUE(kept.ok()) << contents;
    EXPECT_EQ(entries(none), "") << contents;
  }
  // What was reported before such a group stays, what follows it too.
  TokenStream mixed = lex_ok("(ref a, X, mut b)");
  Vec<TokenTree> elems(mixed[0].stream().begin(), mixed[0].stream().end());
  elems[3] =
      TokenTree::group(Delimiter::None, lex_ok("ref x = y"), elems[3].span());
  TokenStream with_junk(TokenTree::group(Delimiter::Parenthesis,
                                         TokenStream(elems), mixed[0].span()));
  BindingModes both;
  ASSERT_TRUE(read_pat(with_junk, both).ok());
  EXPECT_EQ(entries(both), "( ref mut");
}

TEST(SyntaxPat, ErrorsPointAtTheOffendingToken) {
  struct Case {
    const char* source;
    const char* message;
    uint32_t column;
  };
  const Case cases[] = {
      {"mut self", "expected identifier after binding mode", 5},
      {"&0..=5", "the range pattern here has ambiguous interpretation", 3},
      {"const { 1 }", "const blocks cannot be used as patterns", 1},
      {"P { .., a }", "expected `}`", 7},
      {"-a", "expected literal", 2},
      {"(,)", "expected pattern", 2},
      {"...5", "range-to patterns with `...` are not allowed", 1},
      {"P { ref a @ b }", "expected `,`", 11},
      {"P { #[a] .. }", "expected identifier", 10},
      {"P { a b }", "expected `,` or `}`", 7},
      {"(a b)", "expected `,`", 4},
      {"<T>::m!()", "expected one of `(`, `{`, `..`", 7},
      {"m!x", "expected one of `(`, `[`, or `{`", 3},
      {"0..=const { 1 }", "const blocks cannot be used as patterns", 5},
      {"box 0..5", "the range pattern here has ambiguous interpretation", 6},
  };
  for (const Case& c : cases) {
    auto p = parse_all(lex_ok(c.source), parse_pat);
    ASSERT_FALSE(p.ok()) << c.source;
    EXPECT_EQ(p.error().message(), c.message) << c.source;
    EXPECT_SPAN_AT(p.error().messages()[0].start, 1, c.column) << c.source;
  }
}

TEST(SyntaxPat, DeepNestingFailsCleanly) {
  constexpr int kDepth = 100000;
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
    auto p = parse_all(lex_ok(source), parse_pat);
    ASSERT_FALSE(p.ok()) << source.substr(0, 20);
    EXPECT_EQ(p.error().message(), "nesting is too deep");
  }
  // Alternatives are a flat list, however many there are.
  std::string many = "A";
  for (int i = 0; i < kDepth; ++i) many += " | A";
  EXPECT_TRUE(parse_all(lex_ok(many), parse_pat).ok());
}

}  // namespace
}  // namespace kalmo::syntax
