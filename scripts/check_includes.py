#!/usr/bin/env python3
"""Fails when a file of src/LAYER or tests/LAYER includes a header of a layer it may not use.

Every layer builds with src/ as its include directory, so an upward header-only include would
build; this check holds the layering by include. The layers and what each uses directly come from
CMake (the DEPS of each vw_layer, the library each test folder links), so the check follows the
same graph the link does; `sys` is the bottom layer every layer may use.

  check_includes.py ROOT --layer NAME=DEP,DEP ... --tests FOLDER=LAYER ...
"""
import argparse
import os
import re
import sys

# Every layer may use the system wrappers, whether or not that layer exists yet.
BOTTOM = "sys"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".ipp")


def parse_pairs(values):
    pairs = {}
    for value in values:
        name, _, rest = value.partition("=")
        pairs[name] = [d for d in rest.split(",") if d]
    return pairs


def closure(direct):
    """What each layer may use: itself, the bottom layer, and its dependencies' closures."""
    allowed = {}

    def walk(name, seen):
        if name in allowed:
            return allowed[name]
        if name in seen:
            raise SystemExit(f"layer {name} depends on itself through {' -> '.join(seen)}")
        result = {name, BOTTOM}
        for dep in direct.get(name, []):
            result |= walk(dep, seen + [name])
        allowed[name] = result
        return result

    for name in direct:
        walk(name, [])
    return allowed


def resolve(root, including_dir, quote, header):
    """The file an include names, as a path under ROOT, or None when it is not the project's."""
    dirs = [including_dir] if quote == '"' else []
    dirs += [os.path.join(root, "src"), os.path.join(root, "tests")]
    for d in dirs:
        candidate = os.path.normpath(os.path.join(d, header))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def layer_of(path):
    """(tree, folder) of a project file: ('src', 'text') for src/text/utf8.cpp; folder None for
    a test helper at the top of tests/."""
    parts = path.split(os.sep)
    if parts[0] == "src" and len(parts) > 2:
        return "src", parts[1]
    if parts[0] == "tests":
        return "tests", parts[1] if len(parts) > 2 else None
    return None, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--layer", action="append", default=[])
    parser.add_argument("--tests", action="append", default=[])
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    allowed = closure(parse_pairs(args.layer))
    # A test folder may use what the layer it links may, and its own helpers.
    test_allowed = {
        folder: allowed.get(layers[0], {BOTTOM}) | {folder} if layers else {BOTTOM, folder}
        for folder, layers in parse_pairs(args.tests).items()
    }

    faults = []
    for tree, rules in (("src", allowed), ("tests", test_allowed)):
        for folder in sorted(rules):
            base = os.path.join(root, tree, folder)
            for dirpath, _, files in os.walk(base):
                for name in sorted(files):
                    if not name.endswith(SOURCE_SUFFIXES):
                        continue
                    path = os.path.join(dirpath, name)
                    faults += check_file(root, path, tree, folder, rules[folder])
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) run against the layering (docs/architecture.md)",
              file=sys.stderr)
        return 1
    return 0


def check_file(root, path, tree, folder, may_use):
    faults = []
    rel = os.path.relpath(path, root)
    who = f"{tree}/{folder}"
    uses = ", ".join(sorted(may_use))
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, header = match.groups()
            target = resolve(root, os.path.dirname(path), quote, header)
            if target is None:
                continue
            target_tree, target_folder = layer_of(target)
            if target_tree == "src" and target_folder not in may_use:
                faults.append(f"{rel}:{number}: includes {header}, but {who} may use only "
                              f"{uses} (not {target_folder})")
            elif target_tree == "tests" and tree == "src":
                faults.append(f"{rel}:{number}: includes the test helper {target}, but src/ "
                              f"may not use tests/")
            elif target_tree == "tests" and target_folder is not None \
                    and target_folder not in may_use:
                faults.append(f"{rel}:{number}: includes the test helper {target}, but {who} "
                              f"may use only {uses} (not tests/{target_folder})")
    return faults


if __name__ == "__main__":
    sys.exit(main())
