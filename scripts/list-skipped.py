#!/usr/bin/env python3
"""Lists every test that CTest skipped in the last run of each build folder,
with the reason it printed: GoogleTest's skip message, or the last line of a
script's output. CTest itself shows only "***Skipped". Fails when a skipped
test gave no reason.

    scripts/list-skipped.py BUILD_DIR...
"""
import pathlib
import re
import sys

BLOCK = re.compile(r"^\d+/\d+ Test: (?P<name>.+?)\n.*?^Output:\n-+\n(?P<output>.*?)<end of output>\n"
                   r"(?P<tail>.*?)^-{10,}\n\n", re.M | re.S)


def reason(output):
    gtest = re.findall(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    lines = [line.strip() for line in ("\n".join(gtest) if gtest else output).splitlines()]
    lines = [line for line in lines if line and not line.startswith("[")]
    return lines[-1] if lines else ""


def main(folders):
    silent = 0
    for folder in folders:
        log = pathlib.Path(folder, "Testing", "Temporary", "LastTest.log")
        if not log.exists():
            continue
        for block in BLOCK.finditer(log.read_text(errors="replace")):
            tail = block["tail"]
            if "Skip regular expression found" not in tail and "Test Skipped" not in tail \
                    and "Skip return code" not in tail:
                continue
            why = reason(block["output"])
            silent += not why
            print(f"skipped in {pathlib.Path(folder).name}: {block['name']}: {why or '(no reason given)'}")
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
