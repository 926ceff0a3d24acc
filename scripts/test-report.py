#!/usr/bin/env python3
"""Says what the last test run of each build folder left to say, from the
JUnit file each test preset writes (junit.xml in its build folder): every
skipped test with its reason (GoogleTest's skip message, or the last line of a
script's output; CTest itself shows only "***Skipped"), then every failed test
with the lines of its output that say why (GoogleTest's failures, else its
last lines), so that the end of a long log says why, not only what, failed.
Fails when a skipped test gave no reason.

    scripts/test-report.py BUILD_DIR...
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

# Enough to show a failure's expected and actual values, not a whole log.
FAILURE_LINES = 40


def reason(output):
    gtest = re.findall(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    lines = [line.strip() for line in ("\n".join(gtest) if gtest else output).splitlines()]
    lines = [line for line in lines if line and not line.startswith("[")]
    return lines[-1] if lines else ""


def why_failed(output):
    """GoogleTest's failure messages, each up to the next line of its own; else the output's end."""
    lines = output.splitlines()
    kept = []
    inside = False
    for line in lines:
        if re.search(r":\d+: Failure$", line) or line.startswith("unknown file: Failure"):
            inside = True
        elif line.startswith("[  "):
            inside = False
        if inside:
            kept.append(line)
    return (kept or lines)[-FAILURE_LINES:]


def main(folders):
    silent = 0
    failed = []
    for folder in folders:
        report = pathlib.Path(folder, "junit.xml")
        if not report.exists():
            continue
        name = pathlib.Path(folder).name
        for case in ElementTree.parse(report).getroot().iter("testcase"):
            output = case.findtext("system-out") or ""
            if case.find("skipped") is not None:
                why = reason(output)
                silent += not why
                print(f"skipped in {name}: {case.get('name')}: {why or '(no reason given)'}")
            elif case.find("failure") is not None:
                failed.append((name, case.get("name"), float(case.get("time", 0)), why_failed(output)))
    # The time tells a test that hit its limit from one that failed.
    for name, test, seconds, lines in failed:
        print(f"failed in {name}: {test}, after {seconds:.0f} s:")
        for line in lines:
            print(f"    {line}")
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
