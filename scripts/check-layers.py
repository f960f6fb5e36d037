#!/usr/bin/env python3
"""Checks the includes of the C++ core against its layers.

    scripts/check-layers.py [ROOT]     checks ROOT (default: this repository)
    scripts/check-layers.py --self-test

ROOT/src/layers.txt lists the layers, lowest first, one folder of src/ each;
layers on one line are peers. A C++ file of src/ lies in a layer's folder and
includes only
- headers of its own layer or of a layer on an earlier line (not a later
  one, not a peer), found under src/ as the compiler finds them: next to the
  including file, then from src/;
- standard headers, and the few system headers in SYSTEM_HEADERS.
Every include that breaks a rule is printed as `file:line: problem`; the exit
status is 1 if there is one. --self-test runs the check over small trees that
break each rule once, and over one that breaks none.
"""

import os
import re
import subprocess
import sys
import tempfile

CXX_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

# The C++ standard library, and the C library as C++ offers it.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
complex concepts condition_variable coroutine deque exception execution
expected filesystem flat_map flat_set format forward_list fstream functional
future generator initializer_list iomanip ios iosfwd iostream istream iterator
latch limits list locale map mdspan memory memory_resource mutex new numbers
numeric optional ostream print queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span spanstream sstream stack
stacktrace stdexcept stdfloat stop_token streambuf string string_view
strstream syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp
csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h
setjmp.h signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h
uchar.h wchar.h wctype.h
""".split())

# The operating system's thread and memory interfaces, which the deep thread
# (lib/deep_nesting.cpp) starts its thread with.
SYSTEM_HEADERS = {
    "pthread.h",
    "sys/mman.h",
    "sys/resource.h",
    "unistd.h",
    "windows.h",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')


def read_layers(path, shown):
    """The rank of each layer: its line among the non-comment lines."""
    ranks, problems = {}, []
    rank = 0
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            names = line.split("#", 1)[0].split()
            if not names:
                continue
            for name in names:
                if name in ranks:
                    problems.append(f"{shown}:{number}: layer {name} is listed twice")
                ranks[name] = rank
            rank += 1
    return ranks, problems


def layer_of(src, path, ranks):
    """The layer whose folder holds `path`, or None."""
    relative = os.path.relpath(path, src)
    folder = relative.split(os.sep, 1)[0]
    if os.sep not in relative or folder not in ranks:
        return None
    return folder


def resolve(src, including, name):
    """The file that a quoted include names, as the compiler finds it with
    src/ as its one include root, or None when it is not there."""
    for base in (os.path.dirname(including), src):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def check_include(src, ranks, path, layer, bracket, name):
    """The problem with one include, or None."""
    if bracket == "<":
        if name in STANDARD_HEADERS or name in SYSTEM_HEADERS:
            return None
        return f"includes <{name}>, which is not a standard header"
    target = resolve(src, path, name)
    if target is None or os.path.relpath(target, src).startswith(".."):
        return f'includes "{name}", which is not a file of src/'
    target_layer = layer_of(src, target, ranks)
    if target_layer is None:
        return f'includes "{name}", which is in no layer'
    if ranks[target_layer] > ranks[layer]:
        return f'includes "{name}" of {target_layer}, a layer above {layer}'
    if ranks[target_layer] == ranks[layer] and target_layer != layer:
        return f'includes "{name}" of {target_layer}, a peer of {layer}'
    return None


def check(root):
    """The problems of the tree at `root`, one line each."""
    src = os.path.join(root, "src")
    ranks, problems = read_layers(os.path.join(src, "layers.txt"), "src/layers.txt")
    for directory, folders, files in os.walk(src):
        folders.sort()
        for file in sorted(files):
            if not file.endswith(CXX_SUFFIXES):
                continue
            path = os.path.join(directory, file)
            shown = os.path.relpath(path, root)
            layer = layer_of(src, path, ranks)
            if layer is None:
                problems.append(f"{shown}: not in the folder of a layer of src/layers.txt")
                continue
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    problem = check_include(src, ranks, path, layer, *match.groups())
                    if problem:
                        problems.append(f"{shown}:{number}: {problem}")
    return problems


# Trees for the self-test: the files of each (path: content); every file
# includes what its content says. `expected` is the problem the check must
# find, None for a tree with none.
LAYERS_TXT = "# lowest first\nlow\nmid\nleft right\ntop\n"
CLEAN_TREE = {
    "low/a.h": "#pragma once\n#include <cstdint>\n",
    "low/a.cpp": '#include "low/a.h"\n#include "a.h"\n#include <pthread.h>\n',
    "mid/b.h": '#include "low/a.h"\n',
    "left/c.cpp": '#include "mid/b.h"\n#include <utility>\n',
    "right/d.cpp": '#include "low/a.h"\n// #include "top/e.h" in a comment\n',
    "top/e.h": '#include "left/c.h"\n#include "right/d.h"\n',
    "left/c.h": "",
    "right/d.h": "",
    "support/low/s.h": '#include "top/e.h"\n',  # not part of src/
}
BROKEN_TREES = [
    ({"low/a.h": '#include "mid/b.h"\n'},
     'src/low/a.h:1: includes "mid/b.h" of mid, a layer above low'),
    ({"mid/b.cpp": '#include <vector>\n#include "top/e.h"\n'},
     'src/mid/b.cpp:2: includes "top/e.h" of top, a layer above mid'),
    ({"left/c.cpp": '#include "right/d.h"\n'},
     'src/left/c.cpp:1: includes "right/d.h" of right, a peer of left'),
    ({"low/a.cpp": '#include "low/s.h"\n'},
     'src/low/a.cpp:1: includes "low/s.h", which is not a file of src/'),
    ({"low/a.cpp": '#include "../../support/low/s.h"\n'},
     'src/low/a.cpp:1: includes "../../support/low/s.h", which is not a file of src/'),
    ({"low/a.cpp": "#include <gtest/gtest.h>\n"},
     "src/low/a.cpp:1: includes <gtest/gtest.h>, which is not a standard header"),
    ({"low/a.cpp": '#include "../x.def"\n', "x.def": ""},
     'src/low/a.cpp:1: includes "../x.def", which is in no layer'),
    ({"extra/f.cpp": ""},
     "src/extra/f.cpp: not in the folder of a layer of src/layers.txt"),
    ({"layers.txt": LAYERS_TXT + "top\n"},
     "src/layers.txt:6: layer top is listed twice"),
]


def write_tree(root, files):
    files = {"layers.txt": LAYERS_TXT, **files}
    for path, content in files.items():
        full = os.path.join(root, "src", path)
        if path.startswith("support/"):
            full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(content)


def self_test():
    """Runs this script over each tree and compares what it prints."""
    failures = 0
    cases = [({}, None)] + BROKEN_TREES
    for changes, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_TREE, **changes})
            run = subprocess.run([sys.executable, __file__, root],
                                 capture_output=True, text=True)
            printed = run.stdout.strip().splitlines()
            wanted = [expected] if expected else []
            if printed != wanted or run.returncode != (1 if expected else 0):
                failures += 1
                print(f"FAILED: wanted {wanted} (status {1 if expected else 0}),"
                      f" got {printed} (status {run.returncode})")
            else:
                print(f"ok: {expected or 'a tree without problems passes'}")
    print(f"{len(cases) - failures} of {len(cases)} self-test cases passed")
    return 1 if failures else 0


def main(args):
    if args == ["--self-test"]:
        return self_test()
    if len(args) > 1 or (args and args[0].startswith("-")):
        print("usage: scripts/check-layers.py [ROOT | --self-test]", file=sys.stderr)
        return 2
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against src/layers.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
