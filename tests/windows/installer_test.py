# SPDX-License-Identifier: MIT
"""The installer under Wine: a silent install into Program Files with the licences, a Start-menu
shortcut that starts the program and an uninstaller; a silent uninstall that leaves no file,
shortcut or registry key behind; then the same as a user clicks through it, page by page, with a
screenshot of each: no licence page, the program's name at the foot of the pages, a finish page
that starts the program. And the portable zip. Wine's exit status says little here (a failed
installer can exit 0), so the files, keys and windows are checked."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import harness
from harness import check, failures, restart_wineserver, start_x

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
WINE_RUN = HERE / "wine-run.sh"
DEADLINE = harness.PATIENCE
# What the package puts beside the program.
PACKAGED = ["harmodex.exe", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
# The keys of the registry the installer may write below.
ROOTS = [r"HKLM\Software", r"HKCU\Software"]
# A control of an NSIS window: the line at its foot.
BRANDING = 1028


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


class Session:
    def __init__(self, args, env):
        self.args = args
        self.env = env
        self.work = args.work
        self.drive = Path(env["WINEPREFIX"]) / "drive_c"
        self.installed = self.drive / "Program Files" / "Harmodex"

    def registry_keys(self):
        """Every key below ROOTS, as `reg export` writes them."""
        keys = set()
        for root in ROOTS:
            exported = self.work / "registry.reg"
            exported.unlink(missing_ok=True)
            run_quietly([WINE_RUN, "reg", "export", root, exported, "/y"], self.env,
                        self.work / "reg.log")
            text = exported.read_bytes().decode("utf-16") if exported.exists() else ""
            check(text, f"reg export {root} wrote nothing")
            keys |= {line.strip()[1:-1] for line in text.splitlines() if line.startswith("[")}
        return keys

    def shortcuts(self):
        return [p for p in self.drive.rglob("Harmodex.lnk") if "Start Menu" in str(p)]

    def probe(self, *command, name="probe.out"):
        """What the probe printed, or None when it found nothing."""
        output = self.work / name
        if run_quietly([WINE_RUN, self.args.probe, *command], self.env, output) != 0:
            return None
        return output.read_text(encoding="utf-8").replace("\r", "")

    def installed_program_running(self):
        """Whether a process of this prefix runs the installed program: it cannot be removed
        while it runs."""
        prefix = f"WINEPREFIX={self.env['WINEPREFIX']}".encode()
        for process in Path("/proc").glob("[0-9]*"):
            try:
                # The finish page starts it as ...\Harmodex\.\harmodex.exe.
                command = (process / "cmdline").read_bytes().lower().replace(b"\\.\\", b"\\")
                running = b"harmodex\\harmodex.exe" in command
                if running and prefix in (process / "environ").read_bytes().split(b"\0"):
                    return True
            except OSError:
                continue
        return False

    def program_runs(self, what):
        """Waits for the program's window, checks it, closes it and waits for the program to
        end."""
        window = wait_for(f"the window of {what}", lambda: self.probe("window"))
        if window:
            check("client 249 206 246 136" in window, f"the window of {what}: {window}")
        self.probe("close", name="close.out")
        wait_for(f"the end of {what}", lambda: not self.installed_program_running())
        return window

    def dialog(self):
        """The installer's or uninstaller's window: its caption and (id, class, state, text) of
        each control; None when it is not open."""
        output = self.probe("dialog", "Harmodex", name="dialog.out")
        if output is None:
            return None
        caption, controls = "", []
        for line in output.splitlines():
            if line.startswith("caption "):
                caption = line[len("caption "):]
            elif line.startswith("control "):
                number, kind, state, *text = line[len("control "):].split(" ", 3)
                controls.append([int(number), kind, state, text[0] if text else ""])
            elif controls:
                controls[-1][3] += "\n" + line
        return caption, [tuple(c) for c in controls]

    def press_enter(self, caption):
        """Enter, as the user presses it: the page's default button."""
        found = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(caption) + "$"],
                               env=self.env, capture_output=True, text=True).stdout.split()
        if not check(found, f"no X window named '{caption}'"):
            return
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=self.env)
        subprocess.run(["xdotool", "key", "Return"], env=self.env)

    def walk(self, name):
        """Steps through the open installer or uninstaller with Enter until it closes; returns
        its pages, each screenshotted. A page with a progress bar is left to go on by itself
        until its button is enabled (the uninstaller's Close)."""
        pages, last = [], None

        def next_page():
            # A page is taken once it reads the same twice: a new page sets its texts as it
            # shows.
            shown = self.dialog()
            if shown is None:
                return "closed" if last else None
            time.sleep(0.2)
            return shown if shown != last and shown == self.dialog() else None

        while len(pages) < 10:
            page = wait_for(f"the {name}'s page after {len(pages)} pages", next_page)
            if page in (None, "closed"):
                break
            last = page
            controls = page[1]
            progress = any(kind == "msctls_progress32" for _, kind, _, _ in controls)
            default = [c for c in controls if c[0] == 1 and c[1] == "Button"]
            if progress and (not default or default[0][2] == "disabled"):
                continue
            # The controls exist before they are drawn.
            time.sleep(0.5)
            shot = self.work / f"{name}-page-{len(pages) + 1}.png"
            subprocess.run(["import", "-window", "root", str(shot)], env=self.env)
            print(f"{name} page {len(pages) + 1}: {shot}")
            pages.append(controls)
            self.press_enter(page[0])
        return pages

    def check_installed(self, how, keys_before):
        """Checks the installed files and returns the keys the installer wrote."""
        program = wait_for(f"the program installed {how}",
                           lambda: (self.installed / "harmodex.exe").exists())
        uninstaller = wait_for(f"the uninstaller installed {how}",
                               lambda: (self.installed / "Uninstall.exe").exists())
        for name in PACKAGED:
            check((self.installed / name).exists(), f"installed {how}: no {name}")
        if (self.installed / "LICENSE.txt").exists():
            check((self.installed / "LICENSE.txt").read_bytes() == (SOURCE / "LICENSE").read_bytes(),
                  f"installed {how}: LICENSE.txt is not the LICENSE")
        check(len(self.shortcuts()) == 1, f"installed {how}: Start-menu shortcuts {self.shortcuts()}")
        written = self.registry_keys() - keys_before
        for key in [r"HKEY_LOCAL_MACHINE\Software\Harmodex",
                    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harmodex"]:
            check(key in written, f"installed {how}: no key {key}; new keys: {sorted(written)}")
        return written if program and uninstaller else None

    def check_uninstalled(self, how, written):
        """Checks that the uninstall removed every file, shortcut and key of the install. Keys
        that Wine adds when the program first plays (its audio devices) are not the installer's."""
        # The uninstaller goes on from a copy of itself in the temporary folder.
        wait_for(f"the uninstall {how}", lambda: not self.installed.exists() and not self.shortcuts())
        left = written & self.registry_keys()
        check(not left, f"uninstalled {how}: keys left behind: {sorted(left)}")

    def silent(self, installer):
        keys_before = self.registry_keys()
        started = time.monotonic()
        run_quietly([WINE_RUN, installer, "/S"], self.env, self.work / "install.log")
        written = self.check_installed("silently", keys_before)
        if written is not None:
            print(f"installed silently in {time.monotonic() - started:.1f} s")
            # As the user starts it: the Start-menu shortcut.
            shortcut = self.shortcuts()[0] if self.shortcuts() else None
            if check(shortcut, "no shortcut to start"):
                process = subprocess.Popen([str(WINE_RUN), "start", "/wait", "/unix", str(shortcut)],
                                           env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                self.program_runs("the program started from its shortcut")
                try:
                    check(process.wait(timeout=DEADLINE) == 0,
                          "the program started from its shortcut did not end with 0")
                except subprocess.TimeoutExpired:
                    process.kill()
                    check(False, "the program started from its shortcut did not end")
            run_quietly([WINE_RUN, self.installed / "Uninstall.exe", "/S"], self.env,
                        self.work / "uninstall.log")
            self.check_uninstalled("silently", written)

    def by_hand(self, installer):
        keys_before = self.registry_keys()
        process = subprocess.Popen([str(WINE_RUN), str(installer)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pages = self.walk("installer")
        texts = [text for page in pages for _, _, _, text in page]
        print(f"installer pages: {len(pages)}")
        # Welcome, folder, Start-menu folder, finish; the progress page goes on by itself.
        check(len(pages) == 4, f"the installer showed {len(pages)} pages")
        check(not any(kind.startswith("RichEdit") for page in pages for _, kind, _, _ in page),
              "the installer shows a licence page")
        check(not any("CPack" in text or "license" in text.lower() for text in texts),
              "the installer speaks of CPack or a licence")
        check(not any("Nullsoft" in text for text in texts), "the installer names Nullsoft")
        # The foot line is on every page but the first and the last, which have a picture there.
        footed = [page for page in pages if any(c[0] == BRANDING for c in page)]
        check(len(footed) == len(pages) - 2, f"{len(footed)} of {len(pages)} pages have a foot line")
        for page in footed:
            foot = [text for number, _, _, text in page if number == BRANDING]
            check(foot == ["Harmodex"], f"the installer's foot line reads {foot}")
        # The finish page offers to start the program, ticked; Enter on it started it.
        run = [c for c in pages[-1] if c[2] in ("checked", "unchecked")] if pages else []
        check(len(run) == 1 and "Harmodex" in run[0][3] and run[0][2] == "checked",
              f"the finish page's check boxes: {run}")
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            check(False, "the installer did not end")
        written = self.check_installed("by hand", keys_before)
        self.program_runs("the program started by the finish page")

        if written is not None:
            subprocess.Popen([str(WINE_RUN), str(self.installed / "Uninstall.exe")], env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            pages = self.walk("uninstaller")
            check(len(pages) == 2, f"the uninstaller showed {len(pages)} pages")
            for page in pages:
                foot = [text for number, _, _, text in page if number == BRANDING]
                check(foot == ["Harmodex"], f"the uninstaller's foot line reads {foot}")
            self.check_uninstalled("by hand", written)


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
    folder = f"Harmodex-{args.version}-win64"
    with zipfile.ZipFile(portable) as archive:
        names = sorted(archive.namelist())
        check(names == sorted(f"{folder}/{name}" for name in PACKAGED),
              f"the portable zip holds {names}")
        if f"{folder}/LICENSE.txt" in names:
            check(archive.read(f"{folder}/LICENSE.txt") == (SOURCE / "LICENSE").read_bytes(),
                  "the portable zip's LICENSE.txt is not the LICENSE")

    display, name = start_x("800x600x24")
    env = dict(os.environ, DISPLAY=name)
    restart_wineserver(env)
    try:
        session = Session(args, env)
        shutil.rmtree(session.installed, ignore_errors=True)
        session.silent(installer)
        session.by_hand(installer)
    finally:
        restart_wineserver(env)
        display.terminate()
        display.wait()
    if failures:
        sys.exit(1)
    print("installer, program and uninstaller as expected")


main()
