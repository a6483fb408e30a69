# SPDX-License-Identifier: MIT
"""Runs a Windows test program under Wine on a private X display with nothing else on it. Wine's
desktop process belongs to the display it started on, so a wineserver is started afresh for the
display, and again afterwards for the tests that follow. The program's output comes through a
file: Wine's desktop process would hold a pipe open.
    on_display.py --work DIR PROGRAM [ARGUMENTS...]"""
import argparse
import os
import subprocess
import sys
from pathlib import Path

from harness import restart_wineserver, start_x

WINE_RUN = Path(__file__).resolve().parent / "wine-run.sh"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    server, display = start_x()
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    output = args.work / "output.log"
    try:
        restart_wineserver(env)
        with open(output, "w") as out:
            status = subprocess.run([str(WINE_RUN)] + args.program, env=env, cwd=args.work,
                                    stdout=out, stderr=subprocess.STDOUT).returncode
        sys.stdout.write(output.read_text(errors="replace").replace("\r", ""))
    finally:
        restart_wineserver(env)
        server.terminate()
        server.wait()
    print(f"output and pictures in {args.work}")
    sys.exit(status)


main()
