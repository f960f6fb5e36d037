/*
 * Checks the function model that the entry points work on: ItemFn::parse() reads a token stream,
 * the accessors give its statements, attributes and spans, and into_tokens() consumes the item and
 * prints it around a new header and body. The body is handled as raw trees cut at semicolons, so
 * the tests compare tokens and spans and no syntax tree of statements. Since into_tokens() takes
 * the item by move, whatever a test needs from it is collected beforehand. The later tests repeat
 * this for input whose parts sit in the invisible groups that macro substitution leaves behind.
 */
#include "entry/item_fn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_test_helpers.h"
#include "fragment_support.h"
#include "support/syntax/queries.h"
#include "test_support.h"

namespace kalmo::entry {
namespace {

using testing::parse_item_ok;

// Appends to a builder and then moves the builder into build(), which ends its use. The item is
// only read, so it can still be printed or consumed afterwards.
TokenStream print_body(const ItemFn& item) {
  TokenBuilder out;
  item.body().append_to(out);
  return std::move(out).build();
}

// A statement here is a run of trees up to and including a `;` at the top level of the body; what
// is left after the last one forms a final entry. A closing brace ends nothing, so `if x { a(); }
// b();` is one entry, and a `;` inside braces, brackets or parentheses does not count.
TEST(ItemFn, CutsTheBodyAtTopLevelSemicolonsOnly) {
  struct Case {
    const char* item;
    std::vector<const char*> stmts;
  };
  const Case cases[] = {
      {"fn f() {}", {}},
      {"fn f() { ;; }", {";", ";"}},
      {"fn f() { let a = 1; a }", {"let a = 1;", "a"}},
      {"fn f() { let a = 1; }", {"let a = 1;"}},
      {"fn f() { let g = || { 1; }; g() }", {"let g = || { 1; };", "g()"}},
      {"fn f() { if x { a(); } b(); c }", {"if x { a(); } b();", "c"}},
      {"fn f() { m! { x; y; } z }", {"m! { x; y; } z"}},
      {"fn f() { struct S; fn g() {} g() }", {"struct S;", "fn g() {} g()"}},
      {"fn f() { v[{ 1; 2 }]; (a; b) }", {"v[{ 1; 2 }];", "(a; b)"}},
      // An inner attribute after a statement is just more tokens.
      {"fn f() { run(); #![allow(warnings)] }",
       {"run();", "#![allow(warnings)]"}},
      // Never parsed: a body with errors still passes through.
      {"fn f() { let = = ; ? ? }", {"let = = ;", "? ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ItemFn item = parse_item_ok(lex_ok(c.item));
    ASSERT_EQ(item.stmts().size(), c.stmts.size());
    for (size_t i = 0; i < c.stmts.size(); ++i) {
      // An empty entry never appears: `;;` gives two entries of one `;` each, and an empty body
      // gives none.
      EXPECT_FALSE(item.stmts()[i].empty());
      EXPECT_TOKENS_EQ(item.stmts()[i], c.stmts[i]);
    }
  }
}

// Put end to end, the statements must be the body again, tree for tree. For `a;; b(); c` these are
// seven trees in four statements: `a;`, `;`, `b();` and `c`.
TEST(ItemFn, StatementsKeepTheSpansOfTheBodyAndEndInALoneSemicolon) {
  TokenStream source = lex_ok("fn f() { a;; b(); c }");
  ItemFn item = parse_item_ok(source);
  // The trees of the source are `fn`, `f`, `()` and the brace group, so index 3 is the body.
  const TokenStream& body = source[3].stream();
  Vec<TokenTree> joined;
  for (const TokenStream& stmt : item.stmts()) {
    joined.insert(joined.end(), stmt.begin(), stmt.end());
  }
  ASSERT_EQ(joined.size(), body.size());
  for (size_t i = 0; i < joined.size(); ++i) {
    EXPECT_EQ(joined[i].span(), body[i].span()) << "tree " << i;
  }
  // `a;;`: the first `;` is lexed joint with the second, but ends its
  // statement as a lone `;`.
  ASSERT_EQ(body[1].spacing(), Spacing::Joint);
  EXPECT_TRUE(item.stmts()[0][1].is_punct(';'));
  EXPECT_EQ(item.stmts()[0][1].spacing(), Spacing::Alone);
  EXPECT_EQ(item.brace_token.span, source[3].span());
}

// The two generated cases make the distances long. The tail `x` with forty `.m()` calls is a last
// statement of 1 + 40 * 3 = 121 trees, and the long body puts 100 statements, 300 trees, in front
// of a one-tree tail.
TEST(ItemFn, LastStatementSpansAreThoseOfTheLastStatement) {
  std::string long_tail = "fn f() { a; x";
  for (int i = 0; i < 40; ++i) long_tail += " .m()";
  long_tail += " }";
  std::string long_body = "fn f() {";
  for (int i = 0; i < 100; ++i) long_body += " s();";
  long_body += " t }";
  const std::string cases[] = {
      "fn f() { a; b }",
      "fn f() { a; b; }",
      "fn f() { ; }",
      "fn f() { let g = || { 1; }; g() }",
      "fn f() { #![a] x(); y }",
      "fn f() { x }",
      long_tail,
      long_body,
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    ItemFn item = parse_item_ok(lex_ok(c));
    // Asked before stmts() is called on this item, so the answer cannot lean on an earlier cut.
    Optional<StatementSpans> spans = item.last_stmt_spans();
    ASSERT_TRUE(spans);
    const TokenStream& last = item.stmts().back();
    // A statement of one tree, such as the tail `x` or a lone `;`, has the same span for both.
    EXPECT_EQ(spans->first, last[0].span());
    EXPECT_EQ(spans->last, last[last.size() - 1].span());
  }
  // No statement means no spans, and inner attributes do not count as statements.
  EXPECT_FALSE(parse_item_ok(lex_ok("fn f() {}")).last_stmt_spans());
  EXPECT_FALSE(parse_item_ok(lex_ok("fn f() { #![a] }")).last_stmt_spans());
}

// Once `run();` has been read, `#![e]` is no longer an attribute but the trees of a last
// statement. It is therefore missing from attrs() too.
TEST(ItemFn, InnerAttributesAreTakenOnlyAtTheStartOfTheBody) {
  ItemFn item =
      parse_item_ok(lex_ok("#[a] #[b] fn f() { #![c] #![d] run(); #![e] }"));
  ASSERT_EQ(item.inner_attrs.size(), 2u);
  ASSERT_EQ(item.stmts().size(), 2u);
  EXPECT_TOKENS_EQ(item.stmts()[0], "run();");
  EXPECT_TOKENS_EQ(item.stmts()[1], "#![e]");

  std::vector<std::string> names;
  // Outer attributes come first, then inner ones. The pointers lead into `item`, so it has to stay
  // alive and unmoved while they are used.
  for (const syntax::Attribute* attr : item.attrs()) {
    names.emplace_back(attr->path().get_ident()->text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
  // References into the item, not copies.
  EXPECT_EQ(item.attrs()[2], &item.inner_attrs[0]);
}

TEST(ItemFn, BodyPrintsTheStatementsWithoutTheInnerAttributes) {
  TokenStream source = lex_ok("fn f() { #![allow(warnings)] run(); x }");
  ItemFn item = parse_item_ok(source);
  TokenStream body = print_body(item);
  EXPECT_TOKENS_EQ(body, "{ run(); x }");
  ASSERT_EQ(body.size(), 1u);
  // The printed braces keep the span of the written ones, although the contents are now shorter.
  EXPECT_EQ(body[0].span(), source[3].span());

  EXPECT_TOKENS_EQ(print_body(parse_item_ok(lex_ok("fn f() {}"))), "{}");
}

// An inner attribute cannot stand before the function as it is, so its `!` is dropped: `#![b]`
// becomes `#[b]`.
TEST(ItemFn, IntoTokensMovesInnerAttributesBehindTheOuterOnes) {
  TokenStream source = lex_ok(
      "#[a] pub(crate) async fn f<T>(t: T) -> u8 where T: Copy "
      "{ #![allow(warnings)] #![b] run(); 1 }");
  ItemFn item = parse_item_ok(source);
  // Copied out first, because the call below moves the item away and the body has to be passed in
  // again.
  Vec<TokenTree> stmts;
  for (const TokenStream& stmt : item.stmts()) {
    stmts.insert(stmts.end(), stmt.begin(), stmt.end());
  }
  TokenStream printed = std::move(item).into_tokens(
      TokenStream(), TokenStream(std::move(stmts)), TokenStream());
  EXPECT_TOKENS_EQ(printed,
                   "#[a] #[allow(warnings)] #[b] pub(crate) async fn f<T>(t: "
                   "T) -> u8 where T: Copy { run(); 1 }");
  // The moved attribute keeps its own tokens: `#` and the bracket group.
  EXPECT_EQ(printed[2].span(), testing::span_of(source, "#", 1));
  // The printed trees begin `#`, `[a]`, `#`, `[allow(warnings)]`, so 2 and 3 are the moved
  // attribute. In the source it is the second `#` and the second `[`, index 1 when counted from 0.
  EXPECT_EQ(printed[3].span(), testing::span_of(source, "[", 1));
  EXPECT_EQ(printed[printed.size() - 1].span(), testing::span_of(source, "{"));
}

TEST(ItemFn, IntoTokensPlacesHeaderAndBothStreams) {
  ItemFn item = parse_item_ok(lex_ok("#[a] fn f() { x }"));
  // The header goes behind the outer attributes, and the other two streams are placed one after
  // the other inside the braces. The old body `x` is gone: the printed body holds just what the
  // caller passes.
  TokenStream printed = std::move(item).into_tokens(
      lex_ok("#[header]"), lex_ok("let y = 1;"), lex_ok("{ y }"));
  EXPECT_TOKENS_EQ(printed, "#[a] #[header] fn f() { let y = 1; { y } }");
}

TEST(ItemFn, RejectsWhatIsNotOneFunctionWithABody) {
  struct Case {
    const char* item;
    // Where the error stands ("" for the end of the input), when it is
    // this model's own to place rather than the signature parser's.
    const char* offending;
    // Counts from 0. In `fn f() {} fn g() {}` the error belongs to the second `fn`, which is index
    // 1.
    size_t nth;
  };
  const Case cases[] = {
      {"struct S;", nullptr, 0},
      {"const X: u8 = 1;", nullptr, 0},
      {"impl S {}", nullptr, 0},
      {"fn f();", ";", 0},
      {"fn f()", "", 0},
      {"fn f() {} x", "x", 0},
      {"fn f() {} fn g() {}", "fn", 1},
      {"fn f() {} ;", ";", 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TokenStream source = lex_ok(c.item);
    Result<ItemFn> parsed = ItemFn::parse(source);
    ASSERT_FALSE(parsed.ok());
    // For these cases it is enough that parsing fails; the place is left open.
    if (c.offending == nullptr) continue;
    EXPECT_EQ(parsed.error().messages()[0].start,
              testing::span_of(source, c.offending, c.nth));
  }
}

// None of these items has inner attributes, which would move and so keep the output from matching
// the source.
TEST(ItemFn, AcceptsEveryHeadForm) {
  for (const char* item :
       {"pub async unsafe extern \"C\" fn f() {}", "const fn f() {}",
        "#[doc = \"x\"] pub(in crate::a) async fn f<'a, T: 'a>(&'a self, x: "
        "T) -> impl Fn() + 'a where T: Clone {}",
        "async fn main() -> Result<(), Box<dyn std::error::Error>> { Ok(()) "
        "}"}) {
    SCOPED_TRACE(item);
    TokenStream source = lex_ok(item);
    ItemFn parsed = parse_item_ok(source);
    // Printed back unchanged, body included.
    TokenBuilder body;
    // The body is printed before the item is moved. It comes out as one brace group, which is
    // opened again below because into_tokens() adds the braces itself.
    parsed.body().append_to(body);
    TokenStream printed = std::move(parsed).into_tokens(
        TokenStream(), std::move(body).build()[0].stream(), TokenStream());
    EXPECT_TOKENS_EQ(printed, source);
  }
}

// A function that `macro_rules!` wrote: every fragment in an invisible
// group. The body's braces are the brace group inside `$body`'s group.
TEST(ItemFn, ReadsThroughTheInvisibleGroupsOfSubstitutedFragments) {
  // Fragments may refer to others: `$ret` holds `$t`, and `$outer` holds `$body`, which puts the
  // braces two invisible groups deep instead of one.
  const Fragments fragments = {
      {"m", "inline"},    {"vis", "pub(crate)"}, {"p", "(a, b)"},
      {"t", "u8"},        {"ret", "Option<$t>"}, {"body", "{ a; b }"},
      {"outer", "$body"},
  };
  for (const char* body : {"$body", "$outer"}) {
    SCOPED_TRACE(body);
    const std::string head =
        "#[$m] $vis async fn f($p: ($t, $t), y: Vec<$t>) -> $ret where $t: "
        "Clone ";
    TokenStream source = substitute(head + body, fragments);
    ItemFn item = parse_item_ok(source);
    ASSERT_EQ(item.outer_attrs.size(), 1u);
    EXPECT_TRUE(item.outer_attrs[0].path().is_ident("inline"));
    EXPECT_EQ(item.vis.kind, syntax::Visibility::Kind::Restricted);
    EXPECT_EQ(item.sig.param_count(), 2u);
    ASSERT_EQ(item.stmts().size(), 2u);
    EXPECT_TOKENS_EQ(item.stmts()[0], "a;");
    EXPECT_TOKENS_EQ(item.stmts()[1], "b");

    // Steps down from the last tree of the source, through one or two invisible groups, to the
    // written braces. Their span is the one the item has to report, not that of a group around
    // them.
    const TokenTree* braces = &source[source.size() - 1];
    while (braces->is_group(Delimiter::None)) braces = &braces->stream()[0];
    EXPECT_EQ(item.brace_token.span, braces->span());
    // Taken before the item is consumed below. The body prints as bare braces, without the
    // invisible groups it arrived in, which is why the final comparison has `{ a; b }` in place of
    // `$body`.
    TokenStream printed_body = print_body(item);
    ASSERT_EQ(printed_body.size(), 1u);
    EXPECT_TRUE(printed_body[0].is_group(Delimiter::Brace));
    EXPECT_EQ(printed_body[0].span(), braces->span());

    // The head prints back with its groups.
    TokenStream printed = std::move(item).into_tokens(
        TokenStream(), printed_body[0].stream(), TokenStream());
    EXPECT_TOKENS_EQ(printed, substitute(head + "{ a; b }", fragments));
  }
}

// The whole function is one fragment, or a fragment within a fragment, and its parts are fragments
// again. The empty `$vis` leaves a group with nothing in it, which has to read as no visibility at
// all.
TEST(ItemFn, ReadsAWholeItemInItsInvisibleGroups) {
  const Fragments fragments = {{"item", "#[$m] $vis async fn f() $body"},
                               {"twice", "$item"},
                               {"m", "inline"},
                               {"vis", ""},
                               {"body", "{ x }"}};
  for (const char* source : {"$item", "$twice"}) {
    SCOPED_TRACE(source);
    ItemFn item = parse_item_ok(substitute(source, fragments));
    EXPECT_EQ(item.sig.ident.text(), "f");
    EXPECT_TRUE(item.sig.asyncness.has_value());
    EXPECT_EQ(item.outer_attrs.size(), 1u);
    EXPECT_TRUE(syntax::is_inherited(item.vis));
    ASSERT_EQ(item.stmts().size(), 1u);
    EXPECT_TOKENS_EQ(item.stmts()[0], "x");
  }
}

// Refused are a tree that is no brace group, two brace groups, nothing, and parentheses. The error
// stands on the invisible group itself, the fourth tree of the source.
TEST(ItemFn, AnInvisibleGroupIsTheBodyOnlyWhenItHoldsOneBraceGroup) {
  for (const char* body : {"x", "{} {}", "", "(a)"}) {
    SCOPED_TRACE(body);
    TokenStream source = substitute("fn f() $body", {{"body", body}});
    Result<ItemFn> parsed = ItemFn::parse(source);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message(), "expected curly braces");
    EXPECT_EQ(parsed.error().messages()[0].start, source[3].span());
  }
  // Not a function at all, inside the group or beside it.
  EXPECT_FALSE(
      ItemFn::parse(substitute("$item", {{"item", "struct S;"}})).ok());
  EXPECT_FALSE(
      ItemFn::parse(substitute("$item x", {{"item", "fn f() {}"}})).ok());
}

// Groups in groups, as deep as macros may hand a fragment on, are
// unwrapped without recursion.
TEST(ItemFn, DeeplyForwardedBodyAndItem) {
  // Deep enough that one stack frame per level would be likely to exhaust the stack.
  constexpr int kDepth = 100000;
  TokenStream function = lex_ok("fn f() { x }");
  TokenTree body = function[3];
  // Starts with one group already around the function, so it ends up 100001 levels deep, against
  // 100000 for the body.
  TokenTree item = TokenTree::group(Delimiter::None, function, Span());
  for (int i = 0; i < kDepth; ++i) {
    body = TokenTree::group(Delimiter::None, TokenStream(body), Span());
    item = TokenTree::group(Delimiter::None, TokenStream(item), Span());
  }
  // Keeps `fn f ()` and puts the wrapped body where the plain one stood.
  Vec<TokenTree> head(function.begin(), function.begin() + 3);
  head.push_back(body);
  for (const TokenStream& source : {TokenStream(head), TokenStream(item)}) {
    ItemFn parsed = parse_item_ok(source);
    ASSERT_EQ(parsed.stmts().size(), 1u);
    EXPECT_EQ(parsed.brace_token.span, function[3].span());
  }
}

}  // namespace
}  // namespace kalmo::entry
