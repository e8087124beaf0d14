#!/usr/bin/env python3
"""Prints bench/run.sh's table from its results (row, nanoseconds, note per line; one line
per process): the median and spread of each row, its cost beyond the engine operation, that
overhead in empty JNI calls, and the goals met or missed.

An engine operation costs more entered from Java than in a loop from C: the stand-in takes a
lock for every operation, and a lock's atomic instructions wait longer right after the JVM's
transition into native code (the lock rows show it). That extra, the context, is measured on
the plain getter, whose hand-written function is a bare jump to the operation: its cost less
an empty JNI call less the operation from C. The goals count each row's overhead beyond the
operation entered from Java, i.e. from C plus the context."""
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


def goals(figure, figures):
    """The goals, met or missed, on one figure per row (the median or the least of the forks)."""
    empty = figure["jni.empty"]
    context = figure["hand.plain"] - empty - figure["engine.plain"]

    def half_spread(row):
        return (max(figures[row]) - min(figures[row])) / 2

    found = []
    for op, _ in OPS:
        engine = figure[f"engine.{op}"]
        hand = figure[f"hand.{op}"]
        if op == "failure":
            ours, plain = figure["kx.failure"] - engine, hand - engine
            found.append(("failure path within 2x a plain ThrowNew (beyond the operation)",
                          f"{ours / plain:.2f}x", "met" if ours <= 2 * plain else "MISSED"))
            continue
        ours = figure[f"kx.{op}"] - engine - context
        own = figure[f"kx.{op}"] - hand
        noise = max(half_spread(f"kx.{op}"), half_spread(f"hand.{op}"))
        floor = (hand - engine - context) / empty
        if ours <= empty:
            verdict = "met"
        elif own > noise:
            verdict = "MISSED"
        elif floor <= 1 + noise / empty:
            verdict = "met within the forks' spread"
        else:
            verdict = "MISSED by the hand-written floor itself (KXMedia no costlier than it, within the forks' spread)"
        found.append((f"{op}: KXMedia's overhead beyond the operation entered from Java within one empty JNI call",
                      f"{ours / empty:.2f} calls", verdict,
                      f"(the hand-written floor: {floor:.2f} calls; KXMedia beyond it: {own:+.1f} ns, "
                      f"forks' spread +-{noise:.1f} ns)"))
        jna = figure.get(f"jna.direct.{op}")
        if jna is not None:
            theirs = jna - engine - context
            found.append((f"{op}: JNA direct's overhead at least 5x KXMedia's", f"{theirs / ours:.2f}x",
                          "met" if theirs >= 5 * ours else "MISSED"))
    return found


def main(path):
    median, figures, notes = load(path)
    empty = median["jni.empty"]

    def spread(row):
        values = figures[row]
        return f"{min(values):.0f}-{max(values):.0f}"

    def half_spread(row):
        return (max(figures[row]) - min(figures[row])) / 2

    context = median["hand.plain"] - empty - median["engine.plain"]
    out = []
    line = lambda *cells: out.append("| " + " | ".join(str(c) for c in cells) + " |")
    line("row", "ns/call (median)", "spread (forks)", "beyond the operation from C",
         "beyond it entered from Java, in empty JNI calls", "vs hand-written")
    line(*["---"] * 6)
    line("empty JNI call (long, int)", f"{empty:.1f}", spread("jni.empty"), "", "1.00", "")
    line("**a mutex taken and released, as the engine does for each operation**", "", "", "", "", "")
    line("in a loop from C", f"{median['engine.lock']:.1f}", spread("engine.lock"), "", "", "")
    lock = median["jni.lock"] - empty
    line(f"inside a native method (less an empty call: {lock:.1f}, "
         f"{lock - median['engine.lock']:+.1f} ns after the JVM's transition)",
         f"{median['jni.lock']:.1f}", spread("jni.lock"), "", "", "")
    for row, name in (("jni.add", "one locked add on a word, inside a native method"),
                      ("jni.addsub", "a locked add and a locked subtract (a KXMedia call's counting), inside a native method")):
        if row in median:
            line(f"{name} (less an empty call: {median[row] - empty:.1f})", f"{median[row]:.1f}", spread(row), "", "", "")
    line(f"**context: an operation entered from Java costs {context:.1f} ns more than from C**", "", "", "", "", "")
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
            line(label, f"{median[row]:.1f}", spread(row), f"{beyond:.1f}", f"{(beyond - context) / empty:.2f}",
                 versus)

    line("**string conversions (libKXBench over the libraries' own)**", "", "", "", "", "per char")
    for direction, name in (("in", "Java -> 8-bit (javaToAnsi)"), ("out", "8-bit -> Java (ansiToJava)")):
        for length in (10, 1000, 100000):
            row = f"str.{direction}.ours.{length}"
            line(f"{name}, {length:,} chars", f"{median[row]:.1f}", spread(row), "", "", f"{median[row] / length:.3f}")
    findclass = median["jni.findclass"] - empty
    constructor = median["jni.lookups"] - median["jni.findclass"]
    line("**the pair getter's look-ups, in a native method of their own (less an empty call)**", "", "", "", "",
         "share of hand-written")
    pair = median["hand.pair"]
    kept = median["jni.findclass.kept"] - empty
    line("FindClass", f"{kept:.1f}", "", "", "", f"{kept / pair:.0%}")
    line("DeleteLocalRef of the class (the bridge makes it, the hand-written function does not)",
         f"{findclass - kept:.1f}", "", "", "", "")
    line("GetMethodID of the (II)V constructor", f"{constructor:.1f}", "", "", "", f"{constructor / pair:.0%}")
    rest = pair - median["jni.lookups"]
    line("the rest: the call, the operation, NewObject", f"{rest:.1f}", "", "", "", f"{rest / pair:.0%}")
    line("**a call's counting in its matrix cell, from C (two locked instructions, no engine)**", "", "", "", "",
         "vs alone")
    alone = median["engine.cells.one"]
    for row, name in (("engine.cells.one", "one thread"),
                      ("engine.cells.same", "a second thread counting on the same cell"),
                      ("engine.cells.apart", "a second thread on the cell of a matrix created next (a cache line each)"),
                      ("engine.cells.packed", "the same with 8-byte cells (the two words in one line)")):
        line(name, f"{median[row]:.1f}", spread(row), "", "", f"{median[row] / alone:.2f}x")
    line("**raise (KXWindows' java.lang.Exception)**", "", "", "", "", "")
    line("through the (String) constructor", f"{median['raise.ours']:.1f}", spread("raise.ours"), "", "",
         f"{median['raise.ours'] / median['raise.thrownew']:.2f}x ThrowNew")
    line("ThrowNew", f"{median['raise.thrownew']:.1f}", spread("raise.thrownew"), "", "", "")

    print("\n".join(out))
    # On a shared machine a fork now and then runs at half speed throughout (another
    # program on the same core): the least of the forks shows the calls undisturbed.
    least = {row: min(values) for row, values in figures.items()}
    for title, figure in (("on the medians of the forks", median), ("on the least of the forks", least)):
        print(f"\nGoals {title}:")
        for goal in goals(figure, figures):
            what, value, verdict = goal[:3]
            extra = f" {goal[3]}" if len(goal) > 3 else ""
            print(f"- {what}: {value}{extra} -> {verdict}")


if __name__ == "__main__":
    main(sys.argv[1])
