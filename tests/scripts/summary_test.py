"""scripts/summary.py and scripts/wine-run on made-up build folders: a vanished leg, a retry,
an empty report and a missing list of reporting programs must each show."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
SUMMARY = os.path.join(SCRIPTS, "summary.py")
WINE_RUN = os.path.join(SCRIPTS, "wine-run")

CANNOT_START = "32-bit Windows programs cannot run on this machine (made up)"
PASSING_REPORT = '<testsuites><testsuite name="S"><testcase classname="S" name="a"/></testsuite></testsuites>'
EMPTY_REPORT = '<testsuites tests="0"><testsuite name="S" tests="0"></testsuite></testsuites>'


def entry(name, status, inner=""):
    return f'<testcase name="{name}" classname="{name}" status="{status}">{inner}</testcase>'


def skipped_whole(name):
    return entry(name, "notrun", f'<skipped message="SKIP_RETURN_CODE=77"/><system-out>SKIPPED: {CANNOT_START}\n</system-out>')


class BuildFolder:
    """A build folder as ctest and the test programs leave it."""

    def __init__(self, root, entries, reports=None, reporting=None, retried=None):
        self.path = os.path.join(root, "build")
        results = os.path.join(self.path, "test-results")
        os.makedirs(results)
        with open(os.path.join(self.path, "ctest-junit.xml"), "w", encoding="utf-8") as f:
            f.write("<testsuite>" + "".join(entries) + "</testsuite>")
        for name, text in (reports or {}).items():
            path = os.path.join(results, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        if reporting is not None:
            with open(os.path.join(self.path, "reporting-tests.txt"), "w", encoding="utf-8") as f:
                f.write("".join(name + "\n" for name in reporting))
        if retried is not None:
            with open(os.path.join(results, "retried.txt"), "w", encoding="utf-8") as f:
                f.write(retried)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def summary(build, ci=None):
    environment = {k: v for k, v in os.environ.items() if k != "CI"}
    if ci is not None:
        environment["CI"] = ci
    run = subprocess.run([sys.executable, SUMMARY, build.path], capture_output=True, text=True, env=environment)
    return run.returncode, run.stdout


class Summary(unittest.TestCase):
    def test_programs_that_cannot_start_fail_in_ci_and_skip_with_their_reason_elsewhere(self):
        with tempfile.TemporaryDirectory() as root:
            build = BuildFolder(root, [skipped_whole("media_tests"), skipped_whole("sweep_tests")],
                                reporting=["media_tests", "sweep_tests"])
            for ci in ("true", "TRUE"):
                status, out = summary(build, ci)
                self.assertEqual(status, 1, out)
                self.assertIn("0 passed, 2 failed", out)
                self.assertIn("FAILED media_tests: " + CANNOT_START, out)
            for ci in (None, "false", ""):
                status, out = summary(build, ci)
                self.assertEqual(status, 0, out)
                row = next(line for line in out.splitlines() if line.startswith(build.path + ":"))
                self.assertEqual(row, f"{build.path}: 0 passed, 0 failed, 2 skipped; 2 programs skipped whole: "
                                 + CANNOT_START)

    def test_a_retried_program_is_named_on_its_row(self):
        with tempfile.TemporaryDirectory() as root:
            build = BuildFolder(root, [entry("media_tests", "run"), entry("sweep_tests", "run")],
                                reports={"media_tests.xml": PASSING_REPORT, "sweep_tests.xml": PASSING_REPORT},
                                reporting=["media_tests", "sweep_tests"],
                                retried="sweep_tests: uncaught target signal 11, exit status 139\n")
            status, out = summary(build)
            self.assertEqual(status, 0, out)
            self.assertIn(f"{build.path}: 2 passed, 0 failed; retried once: sweep_tests\n", out)

    def test_reports_without_cases_fail(self):
        cases = {
            "googletest report": {"soak_tests.xml": EMPTY_REPORT},
            "JUnit reports": {"soak_tests/TEST-junit-jupiter.xml": EMPTY_REPORT,
                              "soak_tests/TEST-junit-vintage.xml": EMPTY_REPORT},
        }
        for what, reports in cases.items():
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                build = BuildFolder(root, [entry("soak_tests", "run")], reports=reports, reporting=["soak_tests"])
                status, out = summary(build)
                self.assertEqual(status, 1, out)
                self.assertIn("0 passed, 1 failed", out)
                self.assertIn("FAILED soak_tests: its report holds no case", out)

    def test_a_failing_exit_after_passing_cases_shows_the_programs_last_lines_after_every_other_line(self):
        output = "".join(f"line {n}\n" for n in range(40)) + "wine: Unhandled page fault at exit\n"
        with tempfile.TemporaryDirectory() as root:
            build = BuildFolder(root, [entry("grouped_tests", "fail", f'<failure message="Failed"/><system-out>{output}'
                                             "</system-out>"),
                                       entry("media_tests", "run", '<skipped message="x"/>')],
                                reports={"grouped_tests.xml": PASSING_REPORT,
                                         "media_tests.xml": PASSING_REPORT.replace("/>", "><skipped/></testcase>")},
                                reporting=["grouped_tests", "media_tests"])
            status, out = summary(build)
            self.assertEqual(status, 1, out)
            lines = out.splitlines()
            self.assertEqual(lines[-1], "1 passed, 1 failed, 1 skipped")
            failed = next(i for i, line in enumerate(lines) if line.startswith("  FAILED grouped_tests: Failed"))
            self.assertTrue(all("skipped" not in line for line in lines[failed:-1]), out)
            self.assertEqual(lines[failed + 1:-1], [f"    | line {n}" for n in range(26, 40)]
                             + ["    | wine: Unhandled page fault at exit"])

    def test_a_missing_list_of_reporting_programs_fails_and_counts_no_unreported_entry(self):
        with tempfile.TemporaryDirectory() as root:
            build = BuildFolder(root, [entry("media_tests", "run"), entry("format", "run")],
                                reports={"media_tests.xml": PASSING_REPORT})
            status, out = summary(build)
            self.assertEqual(status, 1, out)
            self.assertIn("1 passed, 1 failed, 1 not run", out)
            self.assertIn("reporting-tests.txt is missing", out)


class WineRun(unittest.TestCase):
    """wine-run with a made-up 32-bit loader and a made-up wine that stands for qemu-user."""

    def run_x86(self, root, fake_wine, loader="/bin/true"):
        prefix = os.path.join(root, "build", "wine")
        os.makedirs(prefix)
        open(os.path.join(prefix, ".kx-ready"), "w").close()
        program = os.path.join(root, "build", "windows-x86", "bin", "media_tests.exe")
        os.makedirs(os.path.dirname(program))
        os.makedirs(os.path.join(root, "build", "windows-x86", "test-results"))
        tools = os.path.join(root, "tools")
        os.makedirs(tools)
        for name, text in {"wine": fake_wine, "wineserver": "exit 0\n"}.items():
            path = os.path.join(tools, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\n" + textwrap.dedent(text))
            os.chmod(path, 0o755)
        environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], KX_X86_LOADER=loader,
                           KX_WINE_THROUGH_QEMU="1", RUNS=os.path.join(root, "runs"))
        run = subprocess.run(["bash", WINE_RUN, prefix, "x86", program], capture_output=True, text=True,
                             env=environment)
        retried = os.path.join(root, "build", "windows-x86", "test-results", "retried.txt")
        return run, read(retried) if os.path.exists(retried) else ""

    def test_no_32_bit_loader_exits_77_with_the_reason(self):
        with tempfile.TemporaryDirectory() as root:
            run, record = self.run_x86(root, "exit 0\n", loader=os.path.join(root, "no-such-loader"))
            self.assertEqual(run.returncode, 77)
            self.assertTrue(run.stdout.startswith("SKIPPED: 32-bit Windows programs cannot run"), run.stdout)

    def test_a_qemu_signal_is_retried_once_and_recorded_and_a_crash_of_the_program_is_not(self):
        qemu_dies_first = """\
            echo x >>"$RUNS"
            if [ "$(wc -l <"$RUNS")" -eq 1 ]; then echo "qemu: uncaught target signal 11 (Segmentation fault) - core dumped"; exit 139; fi
            exit 0
            """
        program_crashes = """\
            echo x >>"$RUNS"
            echo "wine: Unhandled page fault on read access"; exit 5
            """
        qemu_dies_twice = """\
            echo x >>"$RUNS"
            echo "qemu: uncaught target signal 6 (Aborted) - core dumped"; exit 134
            """
        cases = [(qemu_dies_first, 0, 2, "media_tests: uncaught target signal 11 (Segmentation fault) - core dumped, "
                  "exit status 139\n"),
                 (program_crashes, 5, 1, ""),
                 (qemu_dies_twice, 134, 2, "media_tests: uncaught target signal 6 (Aborted) - core dumped, "
                  "exit status 134\n")]
        for fake, status, runs, record in cases:
            with self.subTest(status=status, runs=runs), tempfile.TemporaryDirectory() as root:
                run, recorded = self.run_x86(root, fake)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertEqual(read(os.path.join(root, "runs")).count("\n"), runs)
                self.assertEqual(recorded, record)


if __name__ == "__main__":
    unittest.main()
