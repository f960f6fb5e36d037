// kalmo-expand: expands the kalmo_macros macros used in a Rust source file
// and prints the result, with the errors reported as rustc reports them.

#include "cli.h"

int main(int argc, char** argv) { return kalmo_expand_main(argc, argv); }
