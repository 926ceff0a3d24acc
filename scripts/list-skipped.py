#!/usr/bin/env python3
"""Lists every test that CTest skipped in the last run of each build folder,
with the reason it printed: GoogleTest's skip message, or the last line of a
script's output. CTest itself shows only "***Skipped". Reads the JUnit file
each test preset writes (junit.xml in its build folder). Fails when a skipped
test gave no reason.

    scripts/list-skipped.py BUILD_DIR...
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    gtest = re.findall(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    lines = [line.strip() for line in ("\n".join(gtest) if gtest else output).splitlines()]
    lines = [line for line in lines if line and not line.startswith("[")]
    return lines[-1] if lines else ""


def main(folders):
    silent = 0
    for folder in folders:
        report = pathlib.Path(folder, "junit.xml")
        if not report.exists():
            continue
        for case in ElementTree.parse(report).getroot().iter("testcase"):
            if case.find("skipped") is None:
                continue
            why = reason(case.findtext("system-out") or "")
            silent += not why
            print(f"skipped in {pathlib.Path(folder).name}: {case.get('name')}: "
                  f"{why or '(no reason given)'}")
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
