#!/usr/bin/env python3
"""Every library Tandrel loads on first use resolves each of its symbols.

The loaded libraries take Tandrel's own classes from the program, so a class the
program's linker dropped (nothing in the program uses it) is only missed when the
library is opened. This reads what the dynamic linker would: the symbols the library
leaves undefined after its own dependencies (`ldd -r`), each looked up in the
dynamic symbols of the program and of the libraries the program loads.
"""
import pathlib
import subprocess
import sys


def run(*argv):
    # clock: nm and ldd read a file and end; their output is the state
    done = subprocess.run(argv, capture_output=True, text=True, check=False)
    return done.stdout + done.stderr


def defined_symbols(path):
    names = set()
    for line in run("nm", "-D", "--defined-only", str(path)).splitlines():
        parts = line.split()
        if len(parts) >= 3:
            names.add(parts[2].split("@")[0])
    return names


def libraries_of(path):
    found = []
    for line in run("ldd", str(path)).splitlines():
        if "=>" in line:
            target = line.split("=>", 1)[1].split("(")[0].strip()
            if target.startswith("/"):
                found.append(target)
    return found


def unresolved_in(library):
    names = set()
    for line in run("ldd", "-r", str(library)).splitlines():
        if line.strip().startswith("undefined symbol:"):
            names.add(line.split(":", 1)[1].split()[0].split("@")[0])
    return names


def main():
    build = pathlib.Path(sys.argv[1])
    program = build / "bin" / "Tandrel"
    plugins = sorted((build / "lib" / "tandrel" / "plugins").glob("*.so"))
    if not program.is_file() or not plugins:
        print(f"no program or no loaded libraries under {build}")
        return 1
    available = defined_symbols(program)
    for dependency in libraries_of(program):
        available |= defined_symbols(dependency)
    failed = False
    for plugin in plugins:
        missing = sorted(unresolved_in(plugin) - available)
        if missing:
            failed = True
            shown = run("c++filt", *missing).splitlines() if missing else []
            print(f"{plugin.name} would not load: {len(missing)} symbols not in {program.name}")
            for name in shown[:40]:
                print(f"  {name}")
        else:
            print(f"{plugin.name}: every symbol resolves")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
