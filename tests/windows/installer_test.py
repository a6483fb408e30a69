# SPDX-License-Identifier: MIT
"""The installer under Wine: a silent install into Program Files with a Start-menu shortcut and
an uninstaller, the installed program starting, a silent uninstall; and the portable zip. Wine's
exit status says little here (a failed installer can exit 0), so the files are checked."""
import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import harness
from harness import check, failures, restart_wineserver

HERE = Path(__file__).resolve().parent
WINE_RUN = HERE / "wine-run.sh"
DEADLINE = 60



def wait_for(what, condition, deadline=DEADLINE):
    """The condition's first true value, or None with a failure once the deadline has passed."""
    try:
        return harness.wait_for(what, condition, deadline)
    except TimeoutError as error:
        check(False, str(error))
        return None


def run_quietly(command, env, output):
    # Through a file: Wine's desktop process would hold a pipe open.
    with open(output, "w") as out:
        return subprocess.run([str(c) for c in command], env=env, stdout=out,
                              stderr=subprocess.STDOUT).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--probe", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    # Packed into the test's own folder, so that a build's packages are left alone.
    for generator in ("NSIS", "ZIP"):
        subprocess.run(["cpack", "-G", generator, "-B", str(work)], cwd=args.build, check=True,
                       stdout=subprocess.DEVNULL)
    installer = work / f"Harmodex-{args.version}-win64.exe"
    portable = work / f"Harmodex-{args.version}-win64.zip"
    check(installer.exists(), f"no installer {installer.name}")
    with zipfile.ZipFile(portable) as archive:
        names = archive.namelist()
    check(names == [f"Harmodex-{args.version}-win64/harmodex.exe"],
          f"the portable zip holds {names}")

    prefix = Path(os.environ["WINEPREFIX"])
    drive = prefix / "drive_c"
    installed = drive / "Program Files" / "Harmodex"
    shutil.rmtree(installed, ignore_errors=True)

    read, write = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24",
                                "-nolisten", "tcp"], pass_fds=[write],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        env = dict(os.environ, DISPLAY=":" + pipe.readline().strip())
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    restart_wineserver(env)
    try:
        started = time.monotonic()
        run_quietly([WINE_RUN, installer, "/S"], env, work / "install.log")
        program = wait_for("the installed program", lambda: (installed / "harmodex.exe").exists())
        uninstaller = installed / "Uninstall.exe"
        check(uninstaller.exists(), "no uninstaller")
        print(f"installed in {time.monotonic() - started:.1f} s")
        shortcuts = [p for p in drive.rglob("Harmodex.lnk") if "Start Menu" in str(p)]
        check(len(shortcuts) == 1, f"Start-menu shortcuts: {shortcuts}")

        if program:
            process = subprocess.Popen([str(WINE_RUN), str(installed / "harmodex.exe")], env=env,
                                       **quiet)
            window = wait_for("the installed program's window", lambda: run_quietly(
                [WINE_RUN, args.probe, "window"], env, work / "probe.out") == 0)
            if window:
                check("client 249 206 246 136" in (work / "probe.out").read_text(),
                      f"the installed program's window: {(work / 'probe.out').read_text()}")
            run_quietly([WINE_RUN, args.probe, "close"], env, work / "close.out")
            try:
                check(process.wait(timeout=DEADLINE) == 0, "the installed program did not end with 0")
            except subprocess.TimeoutExpired:
                process.kill()
                check(False, "the installed program did not end")

        run_quietly([WINE_RUN, uninstaller, "/S"], env, work / "uninstall.log")
        # The uninstaller goes on from a copy of itself in the temporary folder.
        wait_for("the uninstall", lambda: not (installed / "harmodex.exe").exists()
                 and not any(p for p in drive.rglob("Harmodex.lnk") if "Start Menu" in str(p)))
    finally:
        restart_wineserver(env)
        display.terminate()
        display.wait()
    if failures:
        sys.exit(1)
    print("installer, program and uninstaller as expected")


main()
