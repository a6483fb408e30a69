# SPDX-License-Identifier: MIT
"""What the Python tests share: waiting for a condition with a deadline, a private X server, and
the wineserver the Windows tests keep running for their display."""
import os
import subprocess
import time

# How long a test waits for what it started (a server, a window, a sound) before it gives up, in
# seconds: generous, since CI may run on two busy cores, while each wait ends as soon as its
# condition holds. HARMODEX_PATIENCE overrides it.
PATIENCE = float(os.environ.get("HARMODEX_PATIENCE", "120"))


def wait_for(what, condition, deadline=PATIENCE, meanwhile=None, not_yet=()):
    """The condition's first true value; TimeoutError once the deadline in seconds has passed.
    Between looks, meanwhile(seconds) waits (an event loop can run in it); exceptions of the
    types in not_yet count as not yet true."""
    pause = meanwhile or time.sleep
    end = time.monotonic() + deadline
    while True:
        try:
            value = condition()
        except not_yet:
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"gave up waiting for {what}")
        pause(0.05)


def restart_wineserver(env):
    """Wine's desktop process belongs to the display it started on: a new display needs a new
    wineserver. It stays running, so that the programs start quickly."""
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-k"], env=env, **quiet)
    subprocess.run(["wineserver", "-w"], env=env, **quiet)
    # It leaves for the background, holding on to what it was given as output.
    subprocess.run(["wineserver", "-p600"], env=env, **quiet)


def start_x(size="1024x768x24"):
    """A private Xvfb on a display it picks itself: the server and the display's name."""
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", size, "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        return server, ":" + pipe.readline().strip()
