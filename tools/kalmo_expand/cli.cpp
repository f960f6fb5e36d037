// kalmo-expand's command line: reads the arguments, the file or standard
// input, and prints the expansion and the errors.

#include "cli.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "expander.h"
#include "support/tokens/lexer.h"
#include "support/tokens/printer.h"
#include "support/tokens/source_map.h"

namespace {

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    R"(Usage: kalmo-expand [--help] FILE

Expands the kalmo_macros macros used in the Rust source FILE (or standard
input when FILE is -) and prints the expanded source to standard output.

Expanded are outer attributes #[kalmo::NAME] and #[kalmo::NAME(...)] with
NAME one of main, main_rt, test, test_rt, main_fail, test_fail, applied to
the item that follows, and the invocations select_priv_declare_output_enum!
and select_priv_clean_pattern!, at any depth. The paths may start with ::
and use kalmo_macros instead of kalmo; the function-like macros may also be
written without a path. Uses inside the output are expanded in turn; the
bodies of macro_rules! definitions are left alone.

Errors go to standard error in rustc's format: aborted expansions, each
::core::compile_error! in the output (which stays in the printed source),
and lex errors (which stop before any output).

Exit status: 0 when no error was reported, 1 when some were, 2 when the
command line or the file could not be used.
)";

// Replaces `text` with all that is left in `in`. Empty input sets the fail bit on `buffer` only,
// so it gives an empty text and still returns true.
bool read_all(std::istream& in, std::string& text) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = std::move(buffer).str();
  return !in.bad();
}

}  // namespace

// Works in stages, each returning early on failure: arguments, input, lexing, expansion, output.
int kalmo_expand_main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string_view path;
  bool options_done = false;
  for (std::string_view arg : args) {
    // Arguments are handled in order, so `--help` wins only if no earlier argument was already
    // rejected.
    if (!options_done && (arg == "--help" || arg == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    // The size test lets a lone `-` through as the FILE. After `--`, an argument such as `-x.rs`
    // is a FILE too.
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::cerr << "kalmo-expand: unknown option " << arg << "\n"
                << "Try kalmo-expand --help.\n";
      return kExitUsage;
    }
    if (!path.empty()) {
      std::cerr << "kalmo-expand: expected one FILE\n"
                << "Try kalmo-expand --help.\n";
      return kExitUsage;
    }
    path = arg;
  }
  if (path.empty()) {
    std::cerr << "kalmo-expand: missing FILE (use - for standard input)\n"
              << "Try kalmo-expand --help.\n";
    return kExitUsage;
  }

  std::string text;
  // Holds after `--` as well; a file really named `-` has to be given as `./-`.
  const bool from_stdin = path == "-";
  if (from_stdin) {
    // Has to come before any input or output on the standard streams; the branches above that
    // print have all returned.
    std::ios::sync_with_stdio(false);
    if (!read_all(std::cin, text)) {
      std::cerr << "kalmo-expand: cannot read standard input\n";
      return kExitUsage;
    }
  } else {
    // Binary mode keeps line endings as they are in the file on platforms that would translate
    // them.
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file || !read_all(file, text)) {
      std::cerr << "kalmo-expand: cannot read " << path << "\n";
      return kExitUsage;
    }
  }

  // One map serves the whole run: the lexer gets it first, the expander keeps a reference and adds
  // the spans of macro calls, and sorting and printing look locations up in it. It must therefore
  // outlive `expander`.
  kalmo::SourceMap map(from_stdin ? std::string("<stdin>") : std::string(path));
  kalmo::LexResult lexed = kalmo::lex(text, map);
  if (!lexed.ok()) {
    kalmo::expand::print_lex_error(std::cerr, map, lexed.error());
    return kExitErrors;
  }

  kalmo::expand::Expander expander(map);
  kalmo::TokenStream expanded = expander.expand(lexed.tokens());

  // An aborted expansion leaves no tokens in the output, so the search for `compile_error!` below
  // cannot find it again. As these go in first, they also stay first among errors at the same
  // place.
  std::vector<kalmo::expand::Diagnostic> errors = expander.aborted();
  for (auto& error : kalmo::expand::find_compile_errors(expanded)) {
    errors.push_back(std::move(error));
  }
  kalmo::expand::sort_by_location(errors, map);

  std::string printed =
      kalmo::print_tokens(expanded, kalmo::DocComments::kAsComments);
  // An empty expansion prints nothing, not a blank line.
  if (!printed.empty() && printed.back() != '\n') printed += '\n';
  // Flushed before the errors, so that the source comes first when both streams share a terminal.
  std::cout << printed << std::flush;
  for (const auto& error : errors) {
    kalmo::expand::print_diagnostic(std::cerr, map, error);
  }
  return errors.empty() ? 0 : kExitErrors;
}
