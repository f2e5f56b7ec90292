#!/usr/bin/env python3
"""The release kit's README as its reader takes it.

  kit_readme.py paths README ROOT --system linux|windows --bits 64|32 [--deb]
      Every file or folder the README names inside the kit exists under ROOT (the unpacked
      kit; with --deb the root the Debian package was unpacked into). Named are: inline
      code that starts with bin/, lib/, include/ or share/ (relative to the kit), $KIT/...
      anywhere, and /usr/... (the Debian package's, with --deb only). A section whose
      heading names Linux or Windows counts for that system's kits alone; the 32-bit kits'
      names are the 64-bit names without 64 and _x64, and a Windows program's name may
      leave out .exe. Prints each missing path; exit 1.

  kit_readme.py script README TAG
      The shell blocks marked <!-- kit-test: TAG -->, in their order, as one script.
"""
import argparse
import re
import sys

KIT_PREFIXES = ("bin/", "lib/", "include/", "share/")


def sections(lines):
    """Yields (system or None, in_code, line): the system of the nearest heading that names
    one, a level-2 heading resetting the level-3 one."""
    level2 = level3 = None
    in_code = False
    for line in lines:
        if line.startswith("```"):
            in_code = not in_code
            yield level3 or level2, True, line
            continue
        if not in_code:
            heading = re.match(r"(#{2,3}) (.*)", line)
            if heading:
                named = None
                for system in ("Linux", "Windows"):
                    if system in heading.group(2):
                        named = system.lower()
                if heading.group(1) == "##":
                    level2, level3 = named, None
                else:
                    level3 = named
        yield level3 or level2, in_code, line


def named_paths(line, in_code):
    paths = []
    if not in_code:
        for span in re.findall(r"`([^`]+)`", line):
            if span.startswith(KIT_PREFIXES) or span.startswith("/usr/"):
                paths.append(span)
    for match in re.findall(r"\$KIT/[^\s\"'`):;|]+", line):
        paths.append(match)
    return paths


def for_bits(path, bits):
    if bits == "32":
        for wide, narrow in (("TessalDataAPI64", "TessalDataAPI"), ("EmQuantAPI_x64", "EmQuantAPI"),
                             ("x86_64", "i686")):
            path = path.replace(wide, narrow)
    return path


def check_paths(args):
    import os

    with open(args.readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    missing = []
    checked = 0
    for system, in_code, line in sections(lines):
        if system is not None and system != args.system:
            continue
        for path in named_paths(line, in_code):
            if path.startswith("/usr/"):
                if not args.deb:
                    continue
                where = os.path.join(args.root, path.lstrip("/"))
            else:
                relative = path[len("$KIT/"):] if path.startswith("$KIT/") else path
                if args.deb:
                    relative = "usr/" + relative
                where = os.path.join(args.root, relative)
            where = for_bits(where, args.bits)
            checked += 1
            where = where.rstrip("/")
            # A program's name on Windows ends in .exe.
            if not os.path.exists(where) and not (args.system == "windows"
                                                   and os.path.exists(where + ".exe")):
                missing.append(f"{path} (looked for {where})")
    for path in missing:
        print(f"the kit README names {path}, which the kit does not hold")
    print(f"{checked} paths named, {len(missing)} missing")
    return 1 if missing else 0


def script(args):
    with open(args.readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    marked = taking = False
    for line in lines:
        if taking:
            if line.startswith("```"):
                taking = False
            else:
                out.append(line)
        elif line.strip() == f"<!-- kit-test: {args.tag} -->":
            marked = True
        elif marked and line.startswith("```"):
            marked, taking = False, True
    if not out:
        print(f"no block marked kit-test: {args.tag}", file=sys.stderr)
        return 1
    print("\n".join(out))
    return 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    paths = commands.add_parser("paths")
    paths.add_argument("readme")
    paths.add_argument("root")
    paths.add_argument("--system", choices=("linux", "windows"), required=True)
    paths.add_argument("--bits", choices=("64", "32"), required=True)
    paths.add_argument("--deb", action="store_true")
    blocks = commands.add_parser("script")
    blocks.add_argument("readme")
    blocks.add_argument("tag")
    args = parser.parse_args()
    return check_paths(args) if args.command == "paths" else script(args)


if __name__ == "__main__":
    sys.exit(main())
