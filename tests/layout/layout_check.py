"""The source tree's shape: no folder of our code holds more than 40 source files (test
folders aside), and no include circle, whether between files, between a class's header and
source pair and another's, or between folders.

Usage: layout_check.py SOURCE_DIR
"""
import os
import re
import sys
from collections import defaultdict

MAX_FILES = 40
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SKIPPED = {".git", "__pycache__"}


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in SKIPPED and not s.startswith("build")]
        for name in files:
            if SOURCE.search(name):
                yield os.path.relpath(os.path.join(folder, name), root)


def is_test(path):
    parts = path.split(os.sep)
    return parts[0] == "tests" or "tests" in parts[:-1]


def resolve(includer, name, files, by_name):
    """The file an include names: beside the includer, else the one file whose path ends in
    the name (the nearest to the includer where several do)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return beside
    candidates = [f for f in by_name.get(os.path.basename(name), ()) if f == name or f.endswith(os.sep + name)]
    if not candidates:
        return None
    return max(candidates, key=lambda f: len(os.path.commonpath([f, includer])) if f[0] == includer[0] else 0)


def circles(edges):
    """Strongly connected components with more than one member (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in list(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                member, component = None, []
                while member != node:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    root = os.path.abspath(sys.argv[1])
    files = set(sources(root))
    by_name = defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)

    problems = []
    per_folder = defaultdict(int)
    for path in files:
        if not is_test(path):
            per_folder[os.path.dirname(path)] += 1
    for folder, count in sorted(per_folder.items()):
        if count > MAX_FILES:
            problems.append("%s holds %d source files (at most %d)" % (folder, count, MAX_FILES))

    units = {
        "files": lambda f: f,
        "header and source pairs": lambda f: SOURCE.sub("", f),
        "folders": os.path.dirname,
    }
    for kind, unit in units.items():
        edges = defaultdict(set)
        for path in files:
            with open(os.path.join(root, path), errors="replace") as text:
                for name in INCLUDE.findall(text.read()):
                    target = resolve(path, name, files, by_name)
                    if target is not None and unit(target) != unit(path):
                        edges[unit(path)].add(unit(target))
        for component in circles(edges):
            problems.append("include circle between %s: %s" % (kind, " <-> ".join(component)))

    for problem in problems:
        print(problem)
    print("%d source files in %d folders: %s" % (len(files), len(per_folder), "FAILED" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
