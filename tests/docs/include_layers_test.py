#!/usr/bin/env python3
"""Every `#include "..."` under src/ keeps to the modules' order in the map of the code.

The map (docs/architecture.md, "The modules, in dependency order") lists the modules in a table;
a module includes only modules above it in that list, and of those only the ones its "uses"
column names ("everything above" and "the modules" name them all), besides `util/`, which every
module may include. A column naming a module the folder never includes fails too, so the column
says what the code does. A module's `driver_commands.cpp` is part of the driver. The services
under `platform/` are modules of their own under the one row `platform/`: `platform/watch` in a
column names that service, `platform` all of them.

A header is private to its folder when it is named `*_internal.h` or its opening comment says
"Internal to ...": including one from another folder fails, and a header that says it is
internal must be named so.
Usage: include_layers_test.py ROOT
"""
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".cpp", ".h.in", ".cpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SAYS_INTERNAL = re.compile(r"\bInternal to\b")


def read_map(root):
    """The modules in the map's order, and what each one's "uses" column allows."""
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## The modules, in dependency order", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and re.fullmatch(r"`[a-z/]+/`", cells[0]):
            rows.append((cells[0].strip("`").rstrip("/"), cells[2]))
    order = [folder for folder, _ in rows]
    uses = {}
    named = set()  # the rows whose column names each module they use
    for index, (folder, column) in enumerate(rows):
        names = [n.strip() for n in re.sub(r"\([^)]*\)", "", column).split(",") if n.strip()]
        if names == ["everything above"]:
            uses[folder] = set(order[:index])
        elif names == ["the modules"]:
            uses[folder] = set(order) - {folder}
        else:
            uses[folder] = set(names)
            named.add(folder)
    return order, uses, named


def module_of(path):
    """The module of a path under src/ ("db/ledger_store.h"): the row it falls under and itself."""
    parts = path.split("/")
    if parts[-1] == "driver_commands.cpp":
        return "driver", "driver"
    if parts[0] == "shell" and len(parts) > 2 and parts[1] == "gtk":
        return "shell/gtk", "shell/gtk"
    if parts[0] == "platform" and len(parts) > 2:
        return "platform", "platform/" + parts[1]
    return parts[0], parts[0]


def allows(used, target_row, target):
    return target in used or target_row in used


def opening_comment(text):
    lines = []
    for line in text.splitlines():
        if not line.startswith("//"):
            break
        lines.append(line[2:])
    return " ".join(lines)


def main():
    root = sys.argv[1]
    order, uses, named = read_map(root)
    faults = []
    for folder, used in sorted(uses.items()):
        for name in sorted(used):
            row = name.split("/")[0] if name.startswith("platform/") else name
            if row not in order:
                faults.append(f"the map's row `{folder}/` uses `{name}`, which is no module")
            elif order.index(row) >= order.index(folder):
                faults.append(f"the map's row `{folder}/` uses `{name}/`, which is not above it")

    src = os.path.join(root, "src")
    sources = {}
    for directory, _, files in os.walk(src):
        for name in files:
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.relpath(os.path.join(directory, name), src).replace(os.sep, "/")
                with open(os.path.join(directory, name), encoding="utf-8") as f:
                    sources[path] = f.read()

    internal = {p for p, text in sources.items()
                if p.endswith("_internal.h") or (p.endswith(".h") and
                                                 SAYS_INTERNAL.search(opening_comment(text)))}
    for path in sorted(internal):
        if not path.endswith("_internal.h"):
            faults.append(f"src/{path} says it is internal: name it `*_internal.h`")

    included = {folder: set() for folder in order}
    count = 0
    for path, text in sorted(sources.items()):
        row, module = module_of(path)
        if row not in uses:
            faults.append(f"src/{path} is in `{row}/`, which the map does not list")
            continue
        for target_path in INCLUDE.findall(text):
            count += 1
            target_row, target = module_of(target_path)
            if target_row not in uses:
                faults.append(f'src/{path} includes "{target_path}", of no module on the map')
                continue
            if target_path in internal and os.path.dirname(target_path) != os.path.dirname(path):
                faults.append(f'src/{path} includes "{target_path}", private to its folder')
            if target == module or target_row == "util":
                continue
            included[row].add(target)
            if not allows(uses[row], target_row, target):
                listed = ", ".join(sorted(uses[row])) or "nothing"
                faults.append(f'src/{path} includes "{target_path}": the map lets `{row}/` use '
                              f"{listed}")

    for folder in sorted(named):
        for name in sorted(uses[folder] - {"util"}):
            if not any(t == name or t.startswith(name + "/") for t in included[folder]):
                faults.append(f"the map says `{folder}/` uses `{name}`; nothing in it includes it")

    for fault in faults:
        print(fault)
    print(f"{count} includes in {len(sources)} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
