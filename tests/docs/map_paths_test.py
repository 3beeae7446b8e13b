#!/usr/bin/env python3
"""Every path the map of the code (docs/architecture.md) names must exist.

A name in backticks counts as a path when it holds a "/" or ends in a source file's extension.
One with a "/" is looked for from the repository's root, `src/`, `web/src/` and `web/`; a bare
file name anywhere in the folders the map describes. A file the build generates counts when its
template (the name with ".in" added) exists. Build outputs, system paths (absolute, under `~` or
`$VAR`), installed paths (`<prefix>/...`), addresses and patterns with `*`, `<...>` or `...` are
not checked.
Usage: map_paths_test.py ROOT
"""
import os
import re
import sys

EXTENSIONS = (".h", ".h.in", ".cpp", ".ts", ".tsx", ".js", ".json", ".md", ".sh", ".cmake", ".txt",
              ".css", ".html")
BASES = ("", "src", "web/src", "web")
SEARCHED = ("src", "web/src", "web", "tests", "bench", "resources", "scripts", "cmake", "docs")
SKIPPED_STARTS = ("/", "~", "$", "build", "zorvane://", "http://", "https://", "plugin:")


def candidates(text):
    for quoted in re.findall(r"`([^`\n]+)`", text):
        if quoted.startswith(SKIPPED_STARTS):
            continue
        for token in re.findall(r"[A-Za-z0-9_.\-/@]+", quoted.replace('"', " ")):
            token = token.rstrip(".,;:")
            if "/" not in token and not token.endswith(EXTENSIONS):
                continue
            if token.startswith(SKIPPED_STARTS) or "..." in token or token in ("/", "./"):
                continue
            if any(c in quoted for c in "*<>") and not quoted.startswith("#include"):
                continue
            yield token


def names_in(root):
    names = set()
    for folder in SEARCHED:
        for _, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d not in ("node_modules", "dist", "fixtures")]
            names.update(files)
    return names


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        text = f.read()
    names = names_in(root)
    missing = []
    checked = 0
    for token in sorted(set(candidates(text))):
        checked += 1
        path = token.rstrip("/")
        if "/" in token:
            found = any(os.path.exists(os.path.join(root, base, p)) for base in BASES
                        for p in (path, path + ".in"))
        else:
            found = path in names or path + ".in" in names
        if not found:
            missing.append(token)
    for token in missing:
        print(f"docs/architecture.md names `{token}`, which does not exist")
    print(f"{checked} paths checked, {len(missing)} missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
