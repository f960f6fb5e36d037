#pragma once

// kalmo-expand as a function of its command line: `argv[0]` to
// `argv[argc - 1]` as `main` gets them; returns the exit status. C linkage,
// so that the tool's Rust `main` (the cargo build) calls it as the C++
// `main` (the CMake build) does.
extern "C" int kalmo_expand_main(int argc, char** argv);
