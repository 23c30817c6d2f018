#!/usr/bin/env python3
"""Checks the include layers of src/.

The folders of src/ form layers, lowest first (LAYERS, the order of the per-layer libraries in
CMakeLists.txt). A file, header or implementation, may include headers of its own folder and of
lower layers only: a module calls down, and what a lower layer must tell a higher one goes through
the hook registry (src/base/hooks.hpp) or an operation the higher layer installs. src/base includes
nothing outside itself. Every include of "folder/file" must name a file that exists under src/.

Exits with status 1 and one line per breach when a rule is broken.
"""
import pathlib
import re
import sys

LAYERS = [
    "base",
    "contone",
    "platform",
    "band",
    "host/rsh",
    "host",
    "pcl",
    "objectlist",
    "graphics",
    "fonts/engine",
    "fonts",
    "hpgl",
    "pcl/job",
]
RANK = {folder: rank for rank, folder in enumerate(LAYERS)}
# The program's main is in no layer's library: it links the whole interpreter and may include any
# layer.
PROGRAMS = {"host/pcl5e_main.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    breaches = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp"):
            continue
        rel = path.relative_to(src)
        folder = rel.parent.as_posix()
        if folder not in RANK:
            breaches.append(f"{rel}: folder {folder} is not in a layer")
            continue
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            target = src / included
            if not target.is_file():
                breaches.append(f"{rel}: includes {included}, which is not a file of src/")
                continue
            other = pathlib.PurePosixPath(included).parent.as_posix()
            if other not in RANK:
                breaches.append(f"{rel}: includes {included} from a folder in no layer")
                continue
            if folder == "base" and other != "base":
                breaches.append(f"{rel}: base includes {included}")
            elif RANK[other] > RANK[folder] and rel.as_posix() not in PROGRAMS:
                breaches.append(f"{rel}: a file of {folder} includes {included} of the higher {other}")
    for line in breaches:
        print(line)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
