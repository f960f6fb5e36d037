#!/usr/bin/env python3
"""Splits the instructions that a callgrind profile of rustc spent in a
proc macro's shared object into the macro's own Rust code, the proc_macro
client bridge (the part of `proc_macro` linked into the macro) and C++.

  bench/expansion/callgrind_split.py callgrind.out [--top 20]

A function counts by the source file it was compiled from, or without debug
information (cargo builds proc macros without it) by its demangled name:
`proc_macro`'s own functions are the client bridge, other Rust functions
(the macro's own code and the standard library's code in the object,
generic code instantiated for `proc_macro`'s types included) are Rust, the
rest of the object is C++. Costs are self costs (callees excluded).
"""

import argparse
import re
import sys
from collections import defaultdict

NAMED = re.compile(r"\((\d+)\)(?: (.*))?$")


# Names of Rust functions compiled without debug information (cargo builds
# proc macros without it), as valgrind demangles them.
RUST_NAME = re.compile(r"^(<|core::|alloc::|std::[^(]*$|proc_macro::|__rust|__rdl|__rg|[a-z_0-9]+_macros?::)")


def classify(source, function):
    """The share of the macro's object that a function belongs to."""
    if "/library/proc_macro/" in source or function.startswith(("proc_macro::", "<proc_macro::")):
        return "proc_macro client"
    if source.endswith(".rs") or RUST_NAME.match(function):
        return "Rust"
    return "C++"


def split(path, macro_object=None):
    """Self instructions per share and per function of the macro's object,
    which is the first object whose path names a `deps/lib*.so`."""
    names = {"ob": {}, "fl": {}, "fn": {}}

    def resolve(kind, value):
        m = NAMED.match(value)
        if not m:
            return value
        ident, name = m.group(1), m.group(2)
        if name is not None:
            names[kind][ident] = name
        return names[kind].get(ident, "?")

    shares = defaultdict(int)
    functions = defaultdict(int)
    obj = source = fn = ""
    skip_next = False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            head = line[:3]
            if head in ("ob=", "fl=", "fn="):
                value = resolve(head[:2], line[3:])
                if head == "ob=":
                    obj = value
                elif head == "fl=":
                    source = value
                else:
                    fn = value
                    fn_source, fn_obj = source, obj
                continue
            if line.startswith(("cob=", "cfi=", "cfl=", "cfn=")):
                kind = {"cob": "ob", "cfi": "fl", "cfl": "fl", "cfn": "fn"}[line[:3]]
                resolve(kind, line[4:])
                continue
            if line.startswith(("fi=", "fe=")):
                resolve("fl", line[3:])
                continue
            if line.startswith("calls="):
                skip_next = True
                continue
            if not (line[0].isdigit() or line[0] in "+-*"):
                continue
            if skip_next:
                skip_next = False
                continue
            parts = line.split()
            if len(parts) < 2 or not fn:
                continue
            if macro_object is None and re.search(r"/deps/lib[^/]*\.so$", fn_obj):
                macro_object = fn_obj
            if fn_obj != macro_object:
                continue
            share = classify(fn_source, fn)
            cost = int(parts[1])
            shares[share] += cost
            functions[(share, fn)] += cost
    return macro_object, shares, functions


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("profile")
    ap.add_argument("--top", type=int, default=0, help="also list the costliest functions")
    args = ap.parse_args()
    obj, shares, functions = split(args.profile)
    print(f"{obj}")
    for share in ("Rust", "proc_macro client", "C++"):
        print(f"  {share:18} {shares.get(share, 0) / 1e6:8.1f} M")
    if args.top:
        ranked = sorted(functions.items(), key=lambda kv: -kv[1])[: args.top]
        for (share, fn), cost in ranked:
            print(f"  {cost / 1e6:7.2f} M  {share:17}  {fn[:150]}")


if __name__ == "__main__":
    sys.exit(main())
