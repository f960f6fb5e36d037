#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
the project's test inputs: the CLI test files, the syntax case tables, the
annotated functions of the end-to-end tests, and hand-made wire buffers.
Run again after the test inputs change; files are named by content hash."""

import hashlib
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAX = 4096


def write(target, data):
    if isinstance(data, str):
        data = data.encode()
    if len(data) > MAX:
        return
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
        f.write(data)


def files(*parts, ext=".rs"):
    base = os.path.join(ROOT, *parts)
    for dirpath, _, names in os.walk(base):
        for n in sorted(names):
            if n.endswith(ext):
                yield os.path.join(dirpath, n)


def cases(name):
    path = os.path.join(ROOT, "tests", "data", "syntax", name)
    if not os.path.exists(path):
        return []
    text = open(path, encoding="utf-8").read()
    # Each case opens with a line `---- VERDICT`.
    return [c.strip("\n") for c in re.split(r"^---- \S+\n", text, flags=re.M) if c.strip()]


def token_cases():
    """The forms of tests/data/syntax/token.txt, <U+XXXX> decoded."""
    path = os.path.join(ROOT, "tests", "data", "syntax", "token.txt")
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line and not line.startswith("//"):
            case = line.split(" ", 3)[3]  # after the three verdicts
            yield re.sub(r"<U\+([0-9A-F]{4,6})>", lambda m: chr(int(m.group(1), 16)), case)


def annotated_functions(text):
    """`#[kalmo::main(...)]`-style attributes and the function after each."""
    for m in re.finditer(r"#\[kalmo::(main|test)(\((.*?)\))?\]", text, re.S):
        start = m.end()
        brace = text.find("{", start)
        if brace < 0:
            continue
        depth, i = 0, brace
        while i < len(text):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        yield m.group(1), m.group(3) or "", text[start:i + 1].strip()


def main():
    rust_files = list(files("tests", "cli")) + list(files("tests", "e2e", "full")) + \
        list(files("tests", "e2e", "demo")) + list(files("tests", "e2e", "local"))
    for path in rust_files:
        text = open(path, encoding="utf-8", errors="replace").read()
        write("lexer", text)
        for kind, args, fn in annotated_functions(text):
            selector = {"main": 0, "test": 2}[kind]
            for s in (selector, selector + 1, selector + 4):
                write("macros", bytes([s]) + f"({args}) {fn}".encode())
            write("syntax", b"\x00" + fn.encode())
    for name, selectors in [("expr.txt", [5]), ("pattern.txt", [2, 3]), ("type.txt", [4]),
                            ("attr_args.txt", [1])]:
        for case in cases(name):
            write("lexer", case)
            for s in selectors:
                write("syntax", bytes([s]) + case.encode())
    for case in cases("signature.txt"):
        write("syntax", b"\x00" + (case + " {}").encode())
    for case in cases("attr.txt") + cases("generics.txt") + cases("where.txt"):
        write("lexer", case)
    # Literal and identifier forms, one seed each, and inside the `crate`
    # option's string.
    for case in token_cases():
        write("lexer", case)
        quoted = case.replace("\\", "\\\\").replace('"', '\\"')
        write("macros", b"\x00" + f'(crate = "kalmo::<{quoted}>") async fn f() {{}}'.encode())
    # The select support macros.
    for n in (1, 2, 7, 64, 65):
        write("macros", b"\x06(" + b"_ " * n + b")")
    for pat in ["Some(ref mut x)", "(ref a, mut b, [c, ref d @ ..])", "Foo { ref x, y: mut z }",
                "&mut ref x", "a | ref b"]:
        write("macros", b"\x07" + pat.encode())
    # Hand-made wire buffers: selector, then u16-length pieces: the
    # argument level, the item level, and levels served for groups.
    for selector, args, item, loads in WIRE_SEEDS:
        data = bytes([selector])
        for piece in [args, item] + loads:
            data += struct.pack("<H", len(piece)) + piece
        write("wire", data)


def level(*trees):
    """A level: the tree count, the entries, then the texts in order."""
    return (struct.pack("=I", len(trees)) + b"".join(entry for entry, _ in trees)
            + b"".join(text for _, text in trees))


def entry(tag, byte, flag, i, text=b""):
    return struct.pack("=III", tag | byte << 8 | flag << 16, i, len(text)), text


def ident(i, text, raw=0):
    return entry(0, 0, raw, i, text.encode())


def punct(i, ch, joint=0):
    return entry(1, ord(ch), joint, i)


def literal(i, text):
    return entry(2, 0, 0, i, text.encode())


def group(i, delim):
    return entry(3, delim, 0, i)


FN = level(ident(3, "async"), ident(4, "fn"), ident(5, "main"), group(6, 0), group(7, 1))
WIRE_SEEDS = [
    (0, level(), FN, [level(), level(ident(8, "run"), group(9, 0), punct(10, "."),
                                     ident(11, "await"), punct(12, ";")), level()]),
    (0, level(ident(1, "flavor"), punct(2, "="), literal(13, '"current_thread"')), FN,
     [level(), level()]),
    (2, level(ident(1, "start_paused"), punct(2, "="), ident(13, "true")), FN, [level(), level()]),
    (4, level(), FN, []),
    (6, level(), level(group(1, 0)), [level(ident(2, "_"), ident(3, "_"))]),
    (7, level(), level(ident(1, "ref"), ident(2, "x")), []),
    (0, level(), level(ident(1, "fn"), ident(2, "f"), group(3, 0), group(4, 1)),
     [level(), level(group(5, 1)), level(group(6, 1))]),
]

if __name__ == "__main__":
    main()
