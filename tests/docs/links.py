#!/usr/bin/env python3
"""Every link between the project's Markdown pages leads somewhere: the file exists, and the
heading a '#anchor' names is on that page (anchors as GitHub makes them from headings).

    links.py --source DIR
"""
import argparse
import pathlib
import re
import sys

from faults import report

LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def anchors(page):
    """GitHub's anchors: the heading lowercased, punctuation dropped, spaces as hyphens."""
    found = set()
    for heading in re.findall(r"^#+ (.*)$", FENCE.sub("", page.read_text(encoding="utf-8")), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        base, n = slug, 1
        while slug in found:
            slug, n = f"{base}-{n}", n + 1
        found.add(slug)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    root = pathlib.Path(parser.parse_args().source).resolve()
    pages = [root / "README.md", root / "bench" / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    for page in pages:
        text = FENCE.sub("", page.read_text(encoding="utf-8"))
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue  # another site
            path, _, anchor = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(root)}: ({target})"
            if not linked.exists():
                faults.append(f"{where}: no file {path}")
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                faults.append(f"{where}: no heading for #{anchor} in {linked.relative_to(root)}")
    return report(faults, f"{len(pages)} pages, {len(faults)} broken link(s)")


if __name__ == "__main__":
    sys.exit(main())
