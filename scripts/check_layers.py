#!/usr/bin/env python3
"""Checks the include layers of src/.

The folders of src/ form layers, lowest first (LAYERS). A header may include headers of its own
folder and of lower layers only, so no chain of headers ever leads back up and no two folders'
headers include each other. src/base includes nothing outside itself, from any file. An
implementation file (.cpp) may include the header of any module it calls: power-up, the action
table and a page's release callbacks call into higher subsystems by design. Every include of
"folder/file" must name a file that exists under src/.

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
            elif path.suffix == ".hpp" and RANK[other] > RANK[folder]:
                breaches.append(f"{rel}: a header of {folder} includes {included} of the higher {other}")
    for line in breaches:
        print(line)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
