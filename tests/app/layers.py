#!/usr/bin/env python3
"""Checks the include graph of src/ against the layers of the program.

Each folder belongs to one layer; a file may include headers of its own layer and of the
layers below it, never of a layer above. The Linux binding may be included only by the
program entry and app/, it includes only platform/, ui/, core/ and disk/, and it alone may
include system headers: everywhere else an angled
include names a C++ standard header (no ".h", no folder).

Usage: layers.py SRC_DIR   (prints each violation; exit 1 when there is one)
"""
import pathlib
import re
import sys

# The layers from the bottom up. A folder not listed here is an error, so that a new folder
# is placed deliberately.
LAYERS = [
    "platform",         # interfaces only: Disks, Files, Keyboard, Clock, Shell
    "ui",               # screen model, CP437, presenters, key decoder, the input field
    "core",             # the services bundle, the run, requests, exit levels, numbers
    "disk",             # MBR layout, partition views, sector access
    "backup",           # backup sectors and files, auto-select
    "editor",           # the partition-table editor
    "actions/track0",
    "actions/mbr",
    "cmdline",          # command table, parser, validation, dispatch, help page
    "menu",
    "linux",            # the Linux binding (see BINDING_USERS for who may include it)
    "app",              # run loop, error trap, program options
    "main.cpp",         # process entry
]
BINDING = "linux"
BINDING_USERS = {"app", "main.cpp"}
# What the binding itself may include: the interfaces it implements and the portable code it
# runs, never a feature folder.
BINDING_USES = {"platform", "ui", "core", "disk"}
# Headers generated into the build tree, by the layer whose folder generates them.
GENERATED = {"vardock_version.h": "core", "boot_code_image.inc": "actions/mbr"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative_path):
    """The layer of a path below src/: the longest listed folder that contains it."""
    best = None
    for layer in LAYERS:
        if relative_path == layer or relative_path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def check(src):
    problems = []
    rank = {layer: n for n, layer in enumerate(LAYERS)}
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".in", ".inc"}:
            continue
        relative = path.relative_to(src).as_posix()
        own = layer_of(relative)
        if own is None:
            problems.append(f"{relative}: its folder is in no layer")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{relative}:{number}: {line.strip()}"
            if quote == "<":
                if own != BINDING and ("." in name or "/" in name):
                    problems.append(f"{where}: system header outside src/{BINDING}")
                continue
            target = GENERATED.get(name) or layer_of(name)
            if target is None:
                problems.append(f"{where}: names no layer")
            elif target == BINDING and own not in BINDING_USERS | {BINDING}:
                problems.append(f"{where}: only {', '.join(sorted(BINDING_USERS))} may use src/{BINDING}")
            elif rank[target] > rank[own]:
                problems.append(f"{where}: {own} includes the higher layer {target}")
            elif own == BINDING and target not in BINDING_USES | {BINDING}:
                problems.append(f"{where}: src/{BINDING} may include only {', '.join(sorted(BINDING_USES))}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    problems = check(src)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
