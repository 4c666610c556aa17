#!/usr/bin/env python3
"""The player's download: dist/Quillow-VERSION/ and dist/Quillow-VERSION.zip from
the Release build's DLLs and the guide; the DLLs' symbols go to dist/symbols/.

The zip is the same bytes for the same inputs: a fixed file order, one fixed
time and mode for every entry, no extra fields, and zlib at a fixed level.
    package_release.py --version V --bin BUILD_BIN --docs DOCS --out DIST
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ZIP_TIME = (1980, 1, 1, 0, 0, 0)  # the earliest time a zip entry can hold


def package_files(bin_dir, docs, root, guide_html):
    """(name in the package, source file) in the package's order."""
    files = [("Quillow.asi", os.path.join(bin_dir, "Quillow.asi")),
             ("Quillow.addon64", os.path.join(bin_dir, "Quillow.addon64")),
             ("guide.html", guide_html),
             ("guide.md", os.path.join(docs, "guide.md"))]
    images = os.path.join(docs, "images")
    for name in sorted(os.listdir(images)) if os.path.isdir(images) else []:
        if name.endswith(".png"):
            files.append(("images/" + name, os.path.join(images, name)))
    files += [("quillow_blender_import.py", os.path.join(root, "tools", "quillow_blender_import.py")),
              ("LICENSE", os.path.join(root, "LICENSE")),
              ("CHANGELOG.md", os.path.join(root, "CHANGELOG.md"))]
    return files


def write_zip(path, top, files):
    with zipfile.ZipFile(path, "w") as z:
        for name, source in files:
            info = zipfile.ZipInfo(top + "/" + name, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o644 << 16
            with open(source, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    root = os.path.dirname(os.path.abspath(args.docs))
    top = "Quillow-" + args.version
    folder = os.path.join(args.out, top)
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(os.path.join(folder, "images"))

    guide_html = os.path.join(folder, "guide.html")
    subprocess.run([sys.executable, os.path.join(root, "docs", "make_html.py"),
                    os.path.join(args.docs, "guide.md"), guide_html,
                    "--title", "Quillow %s guide" % args.version], check=True)
    files = package_files(args.bin, args.docs, root, guide_html)
    for name, source in files:
        if source != guide_html:
            shutil.copyfile(source, os.path.join(folder, name))
    symbols = os.path.join(args.out, "symbols")
    os.makedirs(symbols, exist_ok=True)
    for dll in ("Quillow.asi", "Quillow.addon64"):
        shutil.copyfile(os.path.join(args.bin, "symbols", dll + ".debug"),
                        os.path.join(symbols, dll + ".debug"))

    zip_path = os.path.join(args.out, top + ".zip")
    write_zip(zip_path, top, files)
    print("package: %s" % zip_path)


if __name__ == "__main__":
    main()
