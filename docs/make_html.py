#!/usr/bin/env python3
"""The guide as one self-contained HTML page: the Markdown the guide uses
(headings, paragraphs, lists, tables, code, emphasis, links and pictures), the
pictures embedded as data URIs, the style inline. Nothing is fetched.
    make_html.py GUIDE.md OUT.html [--title TITLE]
"""
import argparse
import base64
import html
import os
import re

STYLE = """
body { font-family: "Segoe UI", Arial, sans-serif; max-width: 60em; margin: 2em auto;
       padding: 0 1em; line-height: 1.5; color: #1d1f22; background: #fff; }
h1, h2, h3 { line-height: 1.25; } h2 { border-bottom: 1px solid #ddd; padding-bottom: .2em; }
code { background: #f2f3f5; padding: .1em .3em; border-radius: 3px; font-size: 90%; }
pre { background: #f2f3f5; padding: .8em; overflow-x: auto; } pre code { padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ccd; padding: .3em .6em; text-align: left; vertical-align: top; }
th { background: #eef0f4; } img { max-width: 100%; border: 1px solid #ccd; }
"""


def inline(text, base):
    """Inline Markdown: code spans first, so nothing inside them is touched."""
    parts = re.split(r"(`[^`]+`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("<code>%s</code>" % html.escape(part[1:-1], quote=False))
            continue
        s = html.escape(part, quote=False)
        s = re.sub(r"!\[([^\]]*)\]\(([^)]+)\)", lambda m: picture(m.group(1), m.group(2), base), s)
        s = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r'<a href="\2">\1</a>', s)
        s = re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", s)
        s = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"<em>\1</em>", s)
        out.append(s)
    return "".join(out)


def picture(alt, src, base):
    path = os.path.join(base, html.unescape(src))
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return '<img alt="%s" src="data:image/png;base64,%s">' % (alt, data)


def cells(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|"):
        line = line[:-1]
    return [c.strip() for c in re.split(r"(?<!\\)\|", line)]


def convert(lines, base):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith("<!--"):  # comments mark the made tables
            i += 1
        elif line.startswith("```"):
            i += 1
            code = []
            while i < len(lines) and not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            i += 1
            out.append("<pre><code>%s</code></pre>" % html.escape("\n".join(code), quote=False))
        elif re.match(r"#{1,6} ", line):
            level = len(line) - len(line.lstrip("#"))
            text = line[level:].strip()
            anchor = re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")
            out.append('<h%d id="%s">%s</h%d>' % (level, anchor, inline(text, base), level))
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            body = [r for r in rows[2:]] if len(rows) > 1 else []
            table = ["<table>", "<tr>%s</tr>" % "".join("<th>%s</th>" % inline(c, base) for c in rows[0])]
            for r in body:
                table.append("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c.replace("\\|", "|"), base)
                                                     for c in r))
            table.append("</table>")
            out.append("\n".join(table))
        elif re.match(r"(\s*)([-*]|\d+\.) ", line):
            ordered = bool(re.match(r"\s*\d+\. ", line))
            items = []
            while i < len(lines) and lines[i].strip():
                m = re.match(r"\s*([-*]|\d+\.) (.*)", lines[i])
                if m:
                    items.append(m.group(2))
                elif items:
                    items[-1] += " " + lines[i].strip()
                i += 1
            tag = "ol" if ordered else "ul"
            out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline(t, base) for t in items), tag))
        else:
            para = []
            while i < len(lines) and lines[i].strip() and not re.match(r"(#{1,6} |```|\||<!--|\s*([-*]|\d+\.) )",
                                                                       lines[i]):
                para.append(lines[i].strip())
                i += 1
            out.append("<p>%s</p>" % inline(" ".join(para), base))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("guide")
    parser.add_argument("out")
    parser.add_argument("--title", default="Quillow guide")
    args = parser.parse_args()
    with open(args.guide, encoding="utf-8") as f:
        lines = f.read().split("\n")
    body = convert(lines, os.path.dirname(os.path.abspath(args.guide)))
    page = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n%s\n</body>\n</html>\n'
            % (html.escape(args.title), STYLE, body))
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
