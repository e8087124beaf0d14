#!/usr/bin/env python3
"""Prints bench/run.sh's table from its results (row, nanoseconds, note per line; one line
per process): the median and spread of each row, its cost beyond the engine operation, that
overhead in empty JNI calls, and the goals met or missed."""
import statistics, sys

OPS = [("plain", "plain getter: getMatrixNofInputs"),
       ("cell", "cell getter: getMatrixProcessorNofParams"),
       ("float", "float setter: setInputVolume"),
       ("text", "text getter: getMatrixProcessorName"),
       ("pair", "pair getter: getMatrixProcessorParamMinMax"),
       ("start", "start operation, 1,000 chars: startInputMessageFile"),
       ("failure", "failure path: status raised")]
WAYS = [("hand", "hand-written JNI"), ("kx", "KXMedia"), ("jna.direct", "JNA direct"),
        ("jna.interface", "JNA interface")]


def load(path):
    figures, notes = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 2 or not parts[1]:
                continue
            figures.setdefault(parts[0], []).append(float(parts[1]))
            if len(parts) > 2 and parts[2]:
                notes[parts[0]] = parts[2]
    return {row: statistics.median(values) for row, values in figures.items()}, figures, notes


def main(path):
    median, figures, notes = load(path)
    empty = median["jni.empty"]

    def spread(row):
        values = figures[row]
        return f"{min(values):.0f}-{max(values):.0f}"

    out = []
    line = lambda *cells: out.append("| " + " | ".join(str(c) for c in cells) + " |")
    line("row", "ns/call (median)", "spread (forks)", "beyond the operation", "in empty JNI calls", "vs hand-written")
    line(*["---"] * 6)
    line("empty JNI call (long, int)", f"{empty:.1f}", spread("jni.empty"), "", "1.00", "")
    goals = []
    for op, title in OPS:
        engine = median[f"engine.{op}"]
        line(f"**{title}**", "", "", "", "", "")
        line("engine operation from C", f"{engine:.1f}", spread(f"engine.{op}"), "", "", "")
        hand = median.get(f"hand.{op}")
        for way, name in WAYS:
            row = f"{way}.{op}"
            if row not in median:
                continue
            beyond = median[row] - engine
            label = name + (f" ({notes[row]})" if row in notes else "")
            versus = f"{median[row] / hand:.2f}x" if way != "hand" and hand else ""
            line(label, f"{median[row]:.1f}", spread(row), f"{beyond:.1f}", f"{beyond / empty:.2f}", versus)
        if op == "failure":
            ours, plain = median["kx.failure"] - engine, median["hand.failure"] - engine
            goals.append(("failure path within 2x a plain ThrowNew (beyond the operation)",
                          f"{ours / plain:.2f}x", ours <= 2 * plain))
            continue
        ours = median[f"kx.{op}"] - engine
        own = median[f"kx.{op}"] - hand if hand else None
        goals.append((f"{op}: KXMedia's overhead within one empty JNI call", f"{ours / empty:.2f} calls",
                      ours <= empty))
        if own is not None:
            floor = (hand - engine) / empty
            goals[-1] = goals[-1] + (f"(the hand-written floor: {floor:.2f} calls; KXMedia beyond it: {own:+.1f} ns)",)
        jna = median.get(f"jna.direct.{op}")
        if jna is not None:
            goals.append((f"{op}: JNA direct's overhead at least 5x KXMedia's", f"{(jna - engine) / ours:.2f}x",
                          jna - engine >= 5 * ours))

    line("**string conversions (libKXBench over the libraries' own)**", "", "", "", "", "per char")
    for direction, name in (("in", "Java -> 8-bit (javaToAnsi)"), ("out", "8-bit -> Java (ansiToJava)")):
        for length in (10, 1000, 100000):
            row = f"str.{direction}.ours.{length}"
            line(f"{name}, {length:,} chars", f"{median[row]:.1f}", spread(row), "", "", f"{median[row] / length:.3f}")
    line("**raise (KXWindows' java.lang.Exception)**", "", "", "", "", "")
    line("through the (String) constructor", f"{median['raise.ours']:.1f}", spread("raise.ours"), "", "",
         f"{median['raise.ours'] / median['raise.thrownew']:.2f}x ThrowNew")
    line("ThrowNew", f"{median['raise.thrownew']:.1f}", spread("raise.thrownew"), "", "", "")

    print("\n".join(out))
    print("\nGoals:")
    for goal in goals:
        what, figure, met = goal[:3]
        extra = f" {goal[3]}" if len(goal) > 3 else ""
        print(f"- {what}: {figure}{extra} -> {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main(sys.argv[1])
