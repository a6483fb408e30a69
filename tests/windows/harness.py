# SPDX-License-Identifier: MIT
"""What the Windows test scripts share: failures collected as they are found, and waiting for a
condition with a deadline."""
import sys
import time

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)
    return condition


def wait_for(what, condition, deadline):
    """The condition's first true value; TimeoutError once the deadline in seconds has passed."""
    end = time.monotonic() + deadline
    while not (value := condition()):
        if time.monotonic() > end:
            raise TimeoutError(f"gave up waiting for {what}")
        time.sleep(0.05)
    return value
