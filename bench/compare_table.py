#!/usr/bin/env python3
"""Prints bench/compare.sh's table from its results (side, row, nanoseconds, note per line;
one line per process): for each row the median of the forks on each side, their spread, the
difference and after/before, on the medians and on the least of the forks (the least shows
the calls undisturbed by a spell of load on a shared machine); then the goals of the change
that compare.sh was written for: the plain and cell getters a few ns dearer at most, no
family above 1.5x, the others within 1.2x."""
import statistics
import sys

ROWS = [("kx.plain", "plain getter: getMatrixNofInputs"),
        ("kx.cell", "cell getter: getMatrixProcessorNofParams"),
        ("kx.float", "float setter: setInputVolume"),
        ("kx.text", "text getter: getMatrixProcessorName"),
        ("kx.pair", "pair getter: getMatrixProcessorParamMinMax"),
        ("kx.start", "start operation, 1,000 chars: startInputMessageFile"),
        ("kx.failure", "failure path: status raised"),
        ("kx.plain.same", "plain getter, a second thread calling on the same matrix"),
        ("kx.plain.apart", "plain getter, a second thread calling on another matrix")]
FEW_NS = 5.0  # "a few nanoseconds" for the plain and cell getters


def load(path):
    figures = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3 or not parts[2]:
                continue
            figures.setdefault((parts[0], parts[1]), []).append(float(parts[2]))
    return figures


def main(path):
    figures = load(path)
    out = []
    line = lambda *cells: out.append("| " + " | ".join(str(c) for c in cells) + " |")
    line("row", "before ns/call (median)", "spread", "after ns/call (median)", "spread", "after - before ns",
         "after / before", "after / before (least of the forks)")
    line(*["---"] * 8)
    goals = []
    for row, title in ROWS:
        before, after = figures.get(("before", row)), figures.get(("after", row))
        if not before or not after:
            continue
        b, a = statistics.median(before), statistics.median(after)
        least = min(after) / min(before)
        line(title, f"{b:.1f}", f"{min(before):.0f}-{max(before):.0f}", f"{a:.1f}",
             f"{min(after):.0f}-{max(after):.0f}", f"{a - b:+.1f}", f"{a / b:.2f}x", f"{least:.2f}x")
        if row in ("kx.plain.same", "kx.plain.apart"):
            continue
        limit = 1.5 if row in ("kx.plain", "kx.cell") else 1.2
        within = a / b <= limit
        if row in ("kx.plain", "kx.cell"):
            goals.append(f"- {title}: {a - b:+.1f} ns ({a / b:.2f}x; a few ns more allowed, at most 1.5x) -> "
                         + ("met" if within and a - b <= FEW_NS else "MISSED"))
        else:
            goals.append(f"- {title}: {a / b:.2f}x (within 1.2x) -> " + ("met" if within else "MISSED"))
    out.append("")
    out.append("Goals, on the medians of the forks:")
    out.extend(goals)
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
