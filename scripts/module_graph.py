#!/usr/bin/env python3
"""Checks that no cycle of modules spans two folders.

A module is src/<folder>/<name>.cpp with its header. Module A depends on module B when A's object
file uses a symbol that B's object file defines (nm), or when A's .cpp or .hpp includes B's header.
Every strongly connected component of that graph that holds modules of two or more folders is
printed with its modules and its cross-folder edges; the script fails when one of them is not
listed in scripts/module_graph_allow.txt (a line per component: its folders, space-separated;
'#' starts a comment).

Usage: module_graph.py BUILD_DIR
"""
import collections
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / 'src'
ALLOW = ROOT / 'scripts' / 'module_graph_allow.txt'
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.hpp"', re.M)


def folder(module):
    return module.rsplit('/', 1)[0]


def link_edges(build):
    # Each layer's library has its objects under CMakeFiles/pcl5e_layer_<layer>.dir/src.
    objects = {}
    for objdir in sorted((build / 'CMakeFiles').glob('pcl5e_layer_*.dir/src')):
        for o in sorted(objdir.rglob('*.cpp.o')):
            objects[str(o.relative_to(objdir))[:-len('.cpp.o')]] = o
    if not objects:
        sys.exit(f'module_graph: no object files of the layer libraries under {build / "CMakeFiles"}')
    module_of = {str(o): m for m, o in objects.items()}
    # One nm over every object: lines "object: symbol type ...".
    out = subprocess.run(['nm', '-P', '-A', *module_of], capture_output=True, text=True, check=True).stdout
    defined, used = {}, collections.defaultdict(set)
    for line in out.splitlines():
        path, rest = line.split(': ', 1)
        name, kind = rest.split()[:2]
        if kind == 'U':
            used[module_of[path]].add(name)
        elif kind in 'TDBRVW':  # global code and data (weak ones: the first module that has it)
            defined.setdefault(name, module_of[path])
    edges = collections.defaultdict(set)
    for module, names in used.items():
        for name in names:
            target = defined.get(name)
            if target and target != module:
                edges[module].add(target)
    return set(objects), edges


def include_edges(modules, edges):
    for module in modules:
        for suffix in ('.cpp', '.hpp'):
            path = SRC / (module + suffix)
            if path.exists():
                for header in INCLUDE.findall(path.read_text()):
                    if header in modules and header != module:
                        edges[module].add(header)


def components(nodes, edges):
    """Tarjan's strongly connected components, without recursion."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    for root in sorted(nodes):
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = len(index)
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            for succ in successors:
                if succ not in index:
                    index[succ] = low[succ] = len(index)
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(edges[succ]))))
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    result.append(sorted(component))
    return result


def allowed():
    lines = ALLOW.read_text().splitlines() if ALLOW.exists() else []
    return {frozenset(line.split('#', 1)[0].split()) for line in lines} - {frozenset()}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    modules, edges = link_edges(pathlib.Path(sys.argv[1]))
    include_edges(modules, edges)
    allow = allowed()
    failed = False
    for component in components(modules, edges):
        folders = frozenset(folder(m) for m in component)
        if len(folders) < 2:
            continue
        listed = folders in allow
        failed |= not listed
        print(f"{'allowed' if listed else 'NOT ALLOWED'}: a cycle of {len(component)} modules across "
              f"{' '.join(sorted(folders))}")
        print('  modules: ' + ' '.join(component))
        members = set(component)
        for module in component:
            for target in sorted(edges[module] & members):
                if folder(target) != folder(module):
                    print(f'  {module} -> {target}')
    if failed:
        print('module_graph: a cycle spans two folders; break the upward call (docs/design.md)')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
