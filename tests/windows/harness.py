# SPDX-License-Identifier: MIT
"""What the Windows test scripts share: failures collected as they are found, and waiting for a
condition with a deadline."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from session import PATIENCE, restart_wineserver, start_x, wait_for  # noqa: E402,F401

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)
    return condition

