#!/usr/bin/env python3
"""Adds up the test cases of the given build folders and prints
"N passed, M failed[, K skipped][, J not run]".

Each ctest entry counts by its cases when it is a test program, which must leave its
reports (googletest XML in test-results/<name>.xml, JUnit reports in test-results/<name>/;
the build lists such programs in reporting-tests.txt): every report is read.
Other entries (export checks, the fuzzers, kxcall runs) count as one case each.

- A program that ctest saw fail (a failed case, a crash, a time-out) counts at least one
  failure, whatever its reports say; one that wrote no report, or reports that hold no case
  (a filter that matches nothing), counts as failed. A build without reporting-tests.txt
  is a failure: without it an entry that owed a report cannot be told from one that did not.
- A fixture (wine.up, wine.down) counts only when it fails, as a failure; the entries it
  left unrun are "not run", named with the fixture, never "skipped".
- "Skipped" is only what a program or ctest skipped on purpose (this target cannot run it
  here); each skip is printed with its reason, and a whole program's skip (exit 77: its
  programs cannot start here) also on the build's own row. With CI=true such a program is
  a failure instead: in CI a leg that vanished is not an accepted outcome.
- A program that scripts/wine-run ran a second time (qemu-user died of a signal) is named
  on the build's row, "retried once: ...", from test-results/retried.txt.
- The failures are printed last, just above the total, each with its build; a program that
  failed after reporting every case it ran as passed (a crash at exit, a failure outside any
  case) shows its output's last lines there.
Files named on the command line after --failed name extra failures (e.g. "setup")."""
import os
import re
import sys
import xml.etree.ElementTree as ET


class Tally:
    def __init__(self):
        self.passed = self.failed = self.skipped = self.not_run = 0

    def add(self, other):
        self.passed += other.passed
        self.failed += other.failed
        self.skipped += other.skipped
        self.not_run += other.not_run

    def line(self):
        text = f"{self.passed} passed, {self.failed} failed"
        if self.skipped:
            text += f", {self.skipped} skipped"
        if self.not_run:
            text += f", {self.not_run} not run"
        return text


def first_line(text):
    lines = [line.strip() for line in (text or "").strip().splitlines() if line.strip()]
    return lines[0] if lines else ""


def last_lines(text, count=15):
    """The output's last lines that say something: where a program that reported every case
    passing still failed, they hold why (its exit, a crash, a message from Wine or qemu)."""
    return [line.rstrip() for line in (text or "").splitlines() if line.strip()][-count:]


def skip_reason(skipped):
    """A googletest skip says "file:line" and then its reason; JUnit gives the reason alone."""
    if skipped is None:
        return ""
    lines = [line.strip() for line in (skipped.get("message") or skipped.text or "").splitlines() if line.strip()]
    if len(lines) > 1 and re.match(r"^\S+:\d+$", lines[0]):
        return " ".join(lines[1:]) + f" ({lines[0].rsplit('/', 1)[-1]})"
    return " ".join(lines)


def read_report(path, program, say):
    """Cases of one googletest or JUnit report; prints each skipped case with its reason."""
    tally = Tally()
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError) as error:
        say(f"  FAILED {program}: unreadable report {os.path.basename(path)}: {error}")
        tally.failed += 1
        return tally
    for case in root.iter("testcase"):
        name = f"{case.get('classname', '')}.{case.get('name', '')}".strip(".")
        if case.find("failure") is not None or case.find("error") is not None:
            tally.failed += 1
            say(f"  FAILED {program}: {name}")
        elif case.find("skipped") is not None or case.get("result") == "skipped":
            tally.skipped += 1
            skipped = case.find("skipped")
            reason = skip_reason(skipped)
            say(f"  skipped {program}: {name}: {reason or 'no reason given'}")
        elif case.get("status") == "notrun":
            # A disabled googletest case: never used here, and never counted as a pass.
            tally.not_run += 1
            say(f"  not run {program}: {name}: disabled")
        else:
            tally.passed += 1
    return tally


def reports_of(results, name):
    reports = []
    single = os.path.join(results, name + ".xml")
    if os.path.isfile(single):
        reports.append(single)
    folder = os.path.join(results, name)
    if os.path.isdir(folder):
        reports += sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".xml"))
    return reports


def in_ci():
    return os.environ.get("CI", "").strip().lower() in ("true", "1", "yes")


def retried_programs(results):
    """Programs that scripts/wine-run ran twice, one line "program: why" each."""
    path = os.path.join(results, "retried.txt")
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        names = [line.split(":", 1)[0].strip() for line in f if line.strip()]
    return sorted(set(names))


def summarize(build, say):
    """The build's tally and the notes for its own row."""
    tally = Tally()
    notes = []
    junit = os.path.join(build, "ctest-junit.xml")
    results = os.path.join(build, "test-results")
    if not os.path.exists(junit):
        say(f"  FAILED {build}: no test results (the build or ctest failed)")
        tally.failed += 1
        return tally, notes
    listed = os.path.join(build, "reporting-tests.txt")
    reporting = None
    if os.path.isfile(listed):
        with open(listed, encoding="utf-8") as f:
            reporting = {line.strip() for line in f if line.strip()}
    else:
        tally.failed += 1
        say(f"  FAILED {build}: reporting-tests.txt is missing, so entries without a report cannot be counted")
    whole_skips = {}
    for entry in ET.parse(junit).getroot().iter("testcase"):
        name, state = entry.get("name"), entry.get("status")
        output = entry.findtext("system-out") or ""
        skipped = entry.find("skipped")
        fixture = name.startswith("wine.")
        if state == "run":
            if fixture:
                continue
            reports = reports_of(results, name)
            if reports:
                program = Tally()
                for report in reports:
                    program.add(read_report(report, name, say))
                if program.passed + program.failed + program.skipped + program.not_run == 0:
                    program.failed = 1
                    say(f"  FAILED {name}: its report holds no case (nothing ran)")
                tally.add(program)
            elif reporting is None:
                tally.not_run += 1
                say(f"  not run {name}: not counted, whether it owed a report is unknown")
            elif name in reporting:
                tally.failed += 1
                say(f"  FAILED {name}: ended without writing its report")
            else:
                tally.passed += 1
        elif state == "fail" and fixture:
            tally.failed += 1
            say(f"  FAILED fixture {name}: the tests that need it did not run")
        elif state == "fail":
            program = Tally()
            for report in reports_of(results, name):
                program.add(read_report(report, name, say))
            if program.failed == 0:
                # A crash, a time-out or a failing exit after the cases it reported.
                program.failed = 1
                why = first_line((entry.find("failure").get("message") if entry.find("failure") is not None else "")
                                 or "") or "failed"
                say(f"  FAILED {name}: {why} (crashed, timed out or ended with a failure status after the cases it "
                    f"reported); its last lines:" + "".join(f"\n    | {line}" for line in last_lines(output)))
            tally.add(program)
        elif skipped is not None and "dependency failed" in (skipped.get("message") or "").lower():
            tally.not_run += 1
            say(f"  not run {name}: {first_line(output) or skipped.get('message')}")
        elif skipped is not None and (skipped.get("message") or "").startswith("SKIP_RETURN_CODE"):
            reason = first_line(output) or "no reason given"
            if reason.startswith("SKIPPED: "):
                reason = reason[len("SKIPPED: "):]
            if in_ci():
                tally.failed += 1
                say(f"  FAILED {name}: {reason} (CI is set: a program that cannot start here is a failure)")
            else:
                tally.skipped += 1
                whole_skips[reason] = whole_skips.get(reason, 0) + 1
                say(f"  skipped {name}: {reason}")
        elif state == "disabled":
            tally.skipped += 1
            say(f"  skipped {name}: disabled in the build")
        else:
            tally.not_run += 1
            reason = first_line(output) or (skipped.get("message") if skipped is not None else "") or state
            say(f"  not run {name}: {reason}")
    for reason, count in sorted(whole_skips.items()):
        notes.append(f"{count} program{'s' if count > 1 else ''} skipped whole: {reason}")
    retried = retried_programs(results)
    if retried:
        notes.append("retried once: " + ", ".join(retried))
    return tally, notes


def main(arguments):
    extra_failures = []
    if "--failed" in arguments:
        at = arguments.index("--failed")
        arguments, extra_failures = arguments[:at], arguments[at + 1:]
    total = Tally()
    failures = [f"  FAILED {what}" for what in extra_failures]
    total.failed += len(extra_failures)
    for build in arguments:
        said = []
        tally, notes = summarize(build, said.append)
        print(f"{build}: {tally.line()}" + "".join(f"; {note}" for note in notes))
        for line in said:
            if line.startswith("  FAILED"):
                first, _, rest = line.partition("\n")
                failures.append(f"{first} [{build}]" + (f"\n{rest}" if rest else ""))
            else:
                print(line)
        total.add(tally)
    # The failures come last, just above the total, where a reader of the log's end sees them.
    for line in failures:
        print(line)
    print(total.line())
    return 1 if total.failed or total.not_run else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
