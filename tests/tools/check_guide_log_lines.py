#!/usr/bin/env python3
"""The guide's troubleshooting table and the code's own log texts agree: every
line the table quotes is one the plug-in writes (its printf format, as the code
has it), and every line the plug-in writes that says something failed is in
the table.      check_guide_log_lines.py CHECKOUT
"""
import os
import re
import sys

# What marks a line as one a player may meet when something is not working.
FAILURE = re.compile(r"can't|cannot|could not|did not|fail|refused|not found|not created|"
                     r"not saved|not started|too long|unknown|no [A-Za-z0-9_]+ import|"
                     r"not what|no collision|no Direct2D", re.I)
LITERAL = r'"(?:[^"\\]|\\.)*"'


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def log_texts(root):
    """{format text: function} of every logLine and hostLog call in src/."""
    sources, defines = [], {}
    for folder, _, names in os.walk(os.path.join(root, "src")):
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    text = f.read()
                sources.append(text)
                for m in re.finditer(r"#define\s+(\w+)\s+(" + LITERAL + r")\s*$", text, re.M):
                    defines[m.group(1)] = unescape(m.group(2)[1:-1])
    texts = {}
    # The call's first argument: string literals and #defined ones, side by side.
    piece = r"(?:" + LITERAL + r"|[A-Z_][A-Z0-9_]*)"
    call = re.compile(r"\b(logLine|hostLog)\(\s*(" + piece + r"(?:\s*" + piece + r")*)")
    for text in sources:
        for m in call.finditer(text):
            parts = re.findall(LITERAL + r"|[A-Z_][A-Z0-9_]*", m.group(2))
            joined = "".join(unescape(p[1:-1]) if p.startswith('"') else defines.get(p, "?" + p)
                             for p in parts)
            texts[joined] = m.group(1)
    return texts


def guide_lines(root):
    with open(os.path.join(root, "docs", "guide.md"), encoding="utf-8") as f:
        guide = f.read()
    m = re.search(r"<!-- troubleshooting:begin -->\n(.*?)<!-- troubleshooting:end -->", guide, re.S)
    if not m:
        return None
    # (log text, the log it is said to be in)
    return [(unescape(c.group(1)), c.group(2))
            for c in re.finditer(r"^\| `([^`]+)` \| ([^|]+) \|", m.group(1), re.M)]


def main():
    root = sys.argv[1]
    texts = log_texts(root)
    listed = guide_lines(root)
    if listed is None:
        print("docs/guide.md has no troubleshooting section")
        return 1
    status = 0
    logs = {"logLine": "Quillow.log", "hostLog": "VISE's log"}
    for line, log in listed:
        if line not in texts:
            print("the guide quotes a log line the code does not write: %s" % line)
            status = 1
        elif logs[texts[line]] != log:
            print("the guide looks for this line in %s, the code writes it to %s: %s"
                  % (log, logs[texts[line]], line))
            status = 1
    quoted = {line for line, _ in listed}
    for text, function in sorted(texts.items()):
        if FAILURE.search(text) and text not in quoted:
            print("the guide's troubleshooting table lacks the %s line: %s" % (function, text))
            status = 1
    if status == 0:
        print("troubleshooting: %d log lines, each one the code writes" % len(listed))
    return status


if __name__ == "__main__":
    sys.exit(main())
