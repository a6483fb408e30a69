# SPDX-License-Identifier: MIT
"""The Windows program under Wine on an X display, as a user meets it: the window's size and
picture, typing into the lists, the play and web buttons, what a screen reader hears, 192 DPI, a
failing handler, closing; then under a window manager, maximizing and dragging the frame."""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import harness
from harness import check, failures, restart_wineserver, start_x

HERE = Path(__file__).resolve().parent
WINE_RUN = HERE / "wine-run.sh"
ADDRESS = "http://harmodex.example/"
C_MAJOR_MESSAGES = ["000000C0", "007F3C90", "007F4090", "007F4390"]
DEADLINE = harness.PATIENCE



def wait_for(what, condition, deadline=DEADLINE):
    return harness.wait_for(what, condition, deadline)


class ControlsNotFound(Exception):
    """The window's controls are not there by their names: nothing more of a test can be seen."""


def run_windows_program(command, env, output):
    """Runs a console program under Wine and returns what it printed, or None when it failed.
    Its output goes through a file: Wine's desktop process, started with the first program on a
    display, would hold a pipe open."""
    with open(output, "w") as out:
        status = subprocess.run([str(WINE_RUN)] + [str(c) for c in command], env=env, stdout=out,
                                stderr=subprocess.DEVNULL).returncode
    return Path(output).read_text(encoding="utf-8").replace("\r", "") if status == 0 else None


class Desktop:
    """A private X display with nothing on it but the program."""

    def __init__(self, work, window_manager=False):
        self.server, self.display = start_x()
        self.env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The desktop's web address opener, as Wine's winebrowser calls it.
        bin_dir = work / "bin"
        bin_dir.mkdir(parents=True, exist_ok=True)
        self.web_log = work / "xdg-open.log"
        opener = bin_dir / "xdg-open"
        opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.web_log}"\n')
        opener.chmod(0o755)
        self.env["PATH"] = f"{bin_dir}:{self.env['PATH']}"
        # Keys for the characters typed beyond ASCII, mapped before the program reads the
        # keyboard: one xdotool maps on the fly can be missed.
        subprocess.run(["xmodmap", "-e", "keycode 200 = U266F", "-e", "keycode 201 = U306A"],
                       env=self.env, check=True)
        self.manager = None
        if window_manager:
            self.manager_log = work / "openbox.log"
            self.start_manager()
            try:
                wait_for("the window manager", self.managing)
            except TimeoutError as error:
                raise TimeoutError(f"{error}: {self.manager_log.read_text(errors='replace')[-2000:]}")
        restart_wineserver(self.env)

    def start_manager(self):
        with open(self.manager_log, "a") as log:
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                            stdout=log, stderr=subprocess.STDOUT)

    def managing(self):
        """Whether the window manager has taken the display. One that ended before it did is
        started again; what it said is kept for the message of a test that gives up on it."""
        if self.manager.poll() is not None:
            with open(self.manager_log, "a") as log:
                log.write(f"openbox ended with {self.manager.returncode}; started again\n")
            self.start_manager()
            return False
        return subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True).returncode == 0

    def close(self):
        restart_wineserver(self.env)
        if self.manager:
            self.manager.terminate()
            self.manager.wait()
        self.server.terminate()
        self.server.wait()


class Program:
    def __init__(self, desktop, exe, work, midimap=None, name="run"):
        self.desktop = desktop
        self.work = work / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        # The driver is found next to the program.
        shutil.copy(exe, self.work / exe.name)
        env = dict(desktop.env)
        self.midi_log = self.work / "midi.log"
        if midimap:
            shutil.copy(midimap, self.work / "midimap.dll")
            env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;midimap=n,b"
            env["HARMODEX_MIDI_LOG"] = "Z:" + str(self.midi_log).replace("/", "\\")
        self.stderr = open(self.work / "stderr.log", "w")
        self.stdout_log = self.work / "stdout.log"
        self.stdout = open(self.stdout_log, "w")
        self.started = time.monotonic()
        self.process = subprocess.Popen([str(WINE_RUN), str(self.work / exe.name)], cwd=self.work,
                                        env=env, stdout=self.stdout, stderr=self.stderr)
        self.window = wait_for("the window", self.probe_window)
        names = sorted(self.window["lists"])
        if names != sorted([ROOT_LIST, CHORD_LIST]):
            self.close()
            raise ControlsNotFound(f"the lists are named {names}, not {ROOT_LIST} and {CHORD_LIST}")
        self.mapped_after = time.monotonic() - self.started
        self.x_window = wait_for("the X window", self.find_x_window)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.x_window], env=desktop.env,
                       check=True)

    def probe(self, *args):
        return run_windows_program([PROBE] + list(args), self.desktop.env, self.work / "probe.out")

    def probe_window(self):
        out = self.probe("window")
        if not out:
            return None
        state = {"lists": {}, "places": {}}
        for line in out.splitlines():
            parts = line.split("\t") if "\t" in line else line.split(" ")
            if parts[0] == "client":
                state["client"] = tuple(int(p) for p in parts[1:5])
            elif parts[0] == "focus":
                state["focus"] = parts[1]
            elif parts[0] == "face":
                state["face"] = bytes(int(p) for p in parts[1:4])
            elif parts[0] == "place":
                state["places"][parts[1]] = tuple(int(p) for p in parts[2:6])
            elif parts[0] == "list":
                state["lists"][parts[1]] = {
                    "dropped": parts[2] == "1", "selection": (int(parts[3]), int(parts[4])),
                    "text": parts[5]}
        return state if "client" in state and len(state["lists"]) == 2 else None

    def accessible(self):
        """(role, name, description) of each control, as a screen reader hears them."""
        out = wait_for("the accessible controls", lambda: self.probe("accessible"))
        return [tuple(line.split("\t")[1:4]) for line in out.splitlines()
                if line.startswith("control\t")]

    def x_geometry(self):
        """Left, top, width and height of the window's X window: what the frame holds."""
        out = subprocess.run(["xwininfo", "-id", self.x_window], env=self.desktop.env,
                             capture_output=True, text=True, check=True).stdout
        value = {}
        for line in out.splitlines():
            key, _, number = line.strip().partition(":")
            value[key] = number.strip()
        return tuple(int(value[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                                 "Width", "Height"))

    def find_x_window(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                 "^Harmodex$"], env=self.desktop.env, capture_output=True,
                                text=True)
        ids = result.stdout.split()
        return ids[-1] if ids else None

    def keys(self, *keys):
        # With no window manager a click leaves X's keyboard focus elsewhere.
        subprocess.run(["xdotool", "windowfocus", "--sync", self.x_window], env=self.desktop.env,
                       check=True)
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), env=self.desktop.env,
                       check=True)

    def click(self, x, y):
        left, top = self.window["client"][:2]
        subprocess.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click",
                        "1"], env=self.desktop.env, check=True)

    def state(self):
        return wait_for("the window's state", self.probe_window)

    def wait_list(self, control, text, what):
        try:
            return wait_for(what, lambda: (s := self.probe_window()) and
                            s["lists"][control]["text"] == text and s)
        except TimeoutError:
            check(False, f"{what}: the list shows {self.state()['lists'][control]['text']!r}, "
                         f"not {text!r}")
            return self.state()

    def wait_focus(self, control, what):
        try:
            wait_for(what, lambda: (s := self.probe_window()) and s["focus"] == control)
        except TimeoutError:
            check(False, f"{what}: the focus is on {self.state()['focus']!r}, not {control!r}")

    def picture(self, scale=1):
        """The image control's pixels as the screen shows them."""
        left, top = self.window["client"][:2]
        width, height = 246 * scale, 86 * scale
        raw = subprocess.run(["import", "-window", "root", "-crop",
                              f"{width}x{height}+{left}+{top}", "-depth", "8", "rgb:-"],
                             env=self.desktop.env, capture_output=True, check=True).stdout
        return width, height, raw

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.desktop.env, check=True)

    def output(self):
        """The lines the program wrote to its standard output so far."""
        return self.stdout_log.read_text(errors="replace").replace("\r", "").splitlines()

    def messages(self):
        if not self.midi_log.exists():
            return []
        return [line for line in self.midi_log.read_text().split()
                if len(line) == 8 and all(c in "0123456789ABCDEF" for c in line)]

    def close(self):
        self.probe("close")
        try:
            status = self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = None
        self.stderr.close()
        self.stdout.close()
        errors = (self.work / "stderr.log").read_text(errors="replace")
        check("Unhandled" not in errors, f"{self.work.name}: Wine reports a crash:\n{errors}")
        return status


def expected_picture(root, chord_type, scale, work):
    out = work / f"expected-{root}-{chord_type}-{scale}.ppm"
    run_windows_program([EXPECTED, root, chord_type, scale, out], os.environ, work / "expected.out")
    data = out.read_bytes()
    # "P6\nW H\n255\n" then the pixels
    header, rest = data.split(b"\n", 3)[:3], data.split(b"\n", 3)[3]
    width, height = (int(v) for v in header[1].split())
    return width, height, rest


def wait_picture(program, root, chord_type, what, scale=1):
    want = expected_picture(root, chord_type, scale, program.work)
    try:
        wait_for(what, lambda: program.picture(scale) == want)
        return True
    except TimeoutError:
        width, height, got = program.picture(scale)
        wrong = [(i // 3 % width, i // 3 // width) for i in range(0, len(got), 3)
                 if got[i:i + 3] != want[2][i:i + 3]]
        return check(False, f"{what}: {len(wrong)} pixels differ from the drawing of chord "
                            f"{root}/{chord_type}, first at {wrong[:5]}")


# The controls as a screen reader names them.
ROOT_LIST, CHORD_LIST, WEB_BUTTON, PLAY_BUTTON = "根音", "コードの種類", "WEB（サポート）", "MIDIで聞く"


def test_window(desktop, work):
    program = Program(desktop, PROGRAM, work, midimap=MIDIMAP, name="window")
    print(f"window mapped {program.mapped_after:.2f} s after start")
    state = program.state()
    check(state["client"][2:] == (246, 136), f"client area is {state['client'][2:]}")
    check(state["focus"] == ROOT_LIST, f"the focus is on control {state['focus']!r}, not the root list")
    check(state["lists"][ROOT_LIST]["text"] == "C", f"root list shows {state['lists'][ROOT_LIST]}")
    check(state["lists"][CHORD_LIST]["text"] == "なし  （メジャー）",
          f"chord list shows {state['lists'][CHORD_LIST]}")
    wait_picture(program, 0, 0, "C major at start")
    program.screenshot(work / "screenshot-96dpi.png")
    # The title bar and task bar show the program's icon, which Wine hands to the desktop.
    icon = subprocess.run(["xprop", "-id", program.x_window, "_NET_WM_ICON"], env=desktop.env,
                          capture_output=True, text=True).stdout
    check("Icon (32 x 32)" in icon, "the window carries no 32 x 32 icon")

    # Tab walks the tab order: the lists, then the web and play buttons, and round again.
    program.keys("Tab")
    program.wait_focus(CHORD_LIST, "Tab from the root list")
    program.keys("m", "7")
    program.wait_list(CHORD_LIST, "m7", "typing m7")
    wait_picture(program, 0, 5, "C m7 after typing m7")

    program.keys("shift+Tab")
    program.wait_focus(ROOT_LIST, "Shift+Tab from the chord list")
    program.keys("C", "U266F")
    state = program.wait_list(ROOT_LIST, "C♯(D♭)", "typing C♯")
    check(state["lists"][ROOT_LIST]["selection"] == (2, 6), f"C♯ highlights {state['lists'][ROOT_LIST]}")
    wait_picture(program, 1, 5, "C♯ m7")

    program.keys("Tab", "U306A")
    state = program.wait_list(CHORD_LIST, "なし  （メジャー）", "typing な")
    check(state["lists"][CHORD_LIST]["selection"] == (1, 10), f"な highlights {state['lists'][CHORD_LIST]}")
    wait_picture(program, 1, 0, "C♯ major after typing な")

    program.keys("BackSpace")
    program.wait_list(CHORD_LIST, "な", "Backspace")
    wait_picture(program, 1, -1, "the bare keyboard after Backspace")

    # Enter and Esc press no button, even one that has the focus.
    program.keys("Return", "Escape", "Tab")
    program.wait_focus(WEB_BUTTON, "Tab from the chord list")
    program.keys("Return", "Escape", "Tab")
    program.wait_focus(PLAY_BUTTON, "Tab from the web button")
    program.keys("Return", "Escape", "Tab")
    program.wait_focus(ROOT_LIST, "Tab from the play button")
    # The Tab after the keys has moved the focus, so the program has handled them: a message
    # would be in the driver's log by now, which writes each as it comes. A page would show up
    # with the WEB click's below, which must be the only one.
    check(program.messages() == [], f"Enter or Esc sent {program.messages()}")
    check(not desktop.web_log.exists(), "Enter or Esc pressed the web button")

    # Play: the program change and the three note-ons of C major, nothing else.
    program.keys("d")
    wait_picture(program, 2, -1, "D with no chord type")
    program.keys("Tab", "BackSpace", "Tab", "Tab")
    program.wait_focus(PLAY_BUTTON, "Tab to the play button")
    # As above: once the focus has moved on, the space before it has been handled.
    program.keys("space", "shift+Tab")
    program.wait_focus(WEB_BUTTON, "Shift+Tab from the play button")
    check(program.messages() == [], f"Play with no chord type sent {program.messages()}")
    program.keys("shift+Tab", "shift+Tab", "c", "Tab", "Down")
    program.wait_list(CHORD_LIST, "なし  （メジャー）", "Down in the chord list")
    wait_picture(program, 0, 0, "C major again")
    program.click(58, 123)
    try:
        wait_for("the chord's messages", lambda: len(program.messages()) >= 4)
    except TimeoutError:
        pass
    check(program.messages() == C_MAJOR_MESSAGES, f"Play sent {program.messages()}")

    program.click(183, 123)
    try:
        wait_for("the web address", lambda: desktop.web_log.exists() and desktop.web_log.read_text())
    except TimeoutError:
        pass
    opened = desktop.web_log.read_text().split() if desktop.web_log.exists() else []
    check(opened == [ADDRESS], f"the desktop was asked to open {opened}")
    wait_picture(program, 0, 0, "C major after Play and WEB")
    check(program.messages() == C_MAJOR_MESSAGES, f"after WEB the messages are {program.messages()}")

    status = program.close()
    check(status == 0, f"closing the window ended the program with status {status}")
    log = program.midi_log.read_text().split("\n")
    check(log[-2:] == ["close 0", ""], f"the MIDI output was not closed last: {log[-3:]}")
    return program


def test_no_driver(desktop, work):
    program = Program(desktop, PROGRAM, work, name="no-driver")
    program.keys("Tab", "Tab", "Tab", "space")
    program.wait_focus(PLAY_BUTTON, "Tab to the play button")
    program.keys("space", "shift+Tab", "shift+Tab", "m")
    program.wait_list(CHORD_LIST, "m", "typing after a silent Play")
    wait_picture(program, 0, 3, "C m after a silent Play")
    status = program.close()
    check(status == 0, f"without a MIDI driver the program ended with status {status}")


def test_failing_handler(desktop, work):
    program = Program(desktop, FAULT_PROGRAM, work, name="failing-handler")
    # The play button aborts silently: its handler ran (it says so), and no box came up. The box
    # would be up by the time the handler's line is written and the probe asks.
    program.keys("Tab", "Tab", "Tab", "space")
    try:
        wait_for("the play button's handler", lambda: "ran Button2Click" in program.output())
    except TimeoutError:
        check(False, f"the play button's handler did not run: {program.output()}")
    check(program.probe("messagebox") is None, "the silent abort showed a box")
    program.wait_focus(PLAY_BUTTON, "Tab to the play button")
    program.keys("shift+Tab", "space")
    # Its icon is told by the pixels it shows once it has drawn itself.
    box = wait_for("the message box, drawn",
                   lambda: (out := program.probe("messagebox")) and
                   "icon unknown" not in out.splitlines() and out)
    check("caption Harmodex" in box.splitlines(), f"the box is captioned {box!r}")
    check("text テスト用の例外." in box.splitlines(), f"the box says {box!r}")
    check(box.count("button ") == 1, f"the box has other buttons than OK: {box!r}")
    check("icon error" in box.splitlines(), f"the box shows another icon than the error's: {box!r}")
    check(program.output() == ["ran Button2Click", "ran Button1Click"],
          f"the handlers ran other than once each: {program.output()}")
    program.screenshot(work / "screenshot-error.png")
    program.probe("press-ok")
    wait_for("the box to close", lambda: program.probe("messagebox") is None)
    program.keys("Tab", "Tab", "d")
    program.wait_list(ROOT_LIST, "d", "typing after the error")
    wait_picture(program, 2, 0, "D major after the error")
    status = program.close()
    check(status == 0, f"after a failing handler the program ended with status {status}")


def set_dpi(dpi):
    command = (["wine", "reg", "delete", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f"]
               if dpi == 96 else
               ["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                "REG_DWORD", "/d", str(dpi), "/f"])
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def test_192_dpi(desktop, work):
    set_dpi(192)
    try:
        program = Program(desktop, PROGRAM, work, name="192dpi")
        state = program.state()
        check(state["client"][2:] == (492, 272), f"at 192 DPI the client area is {state['client'][2:]}")
        wait_picture(program, 0, 0, "C major at 192 DPI", scale=2)
        program.screenshot(work / "screenshot-192dpi.png")
        program.keys("Tab", "m")
        program.wait_list(CHORD_LIST, "m", "typing at 192 DPI")
        wait_picture(program, 0, 3, "C m at 192 DPI", scale=2)
        check(program.close() == 0, "the program at 192 DPI did not end with status 0")
    finally:
        set_dpi(96)


def test_screen_reader(desktop, work):
    """What a screen reader hears through Windows' accessibility, as the Qt build says it over
    AT-SPI: the picture says the chord and its tones and follows the lists, which are named."""
    program = Program(desktop, PROGRAM, work, name="screen-reader")

    def heard():
        controls = program.accessible()
        pictures = [(name, text) for role, name, text in controls if role == "graphic"]
        lists = [name for role, name, _ in controls if role == "combobox"]
        buttons = sorted(name for role, name, _ in controls if role == "pushbutton")
        return pictures, lists, buttons

    def says(picture, what):
        try:
            wait_for(what, lambda: heard()[0] == [picture])
        except TimeoutError:
            check(False, f"{what}: the picture says {heard()[0]}, not {picture}")

    says(("C なし  （メジャー）", "C, E, G"), "the picture at start")
    _, lists, buttons = heard()
    check(lists == [ROOT_LIST, CHORD_LIST], f"the lists are named {lists}")
    check(buttons == sorted([WEB_BUTTON, PLAY_BUTTON]), f"the buttons are named {buttons}")
    for keys, picture in ((["d"], ("D なし  （メジャー）", "D, F♯(G♭), A")),
                          (["Tab", "m", "7"], ("D m7", "D, F, A, C"))):
        program.keys(*keys)
        says(picture, f"after typing {' '.join(keys)}")
    check(heard()[1] == [ROOT_LIST, CHORD_LIST], f"after typing the lists are named {heard()[1]}")
    check(program.close() == 0, "the program read by a screen reader did not end with status 0")


class ConfigureLog:
    """The sizes the X window was given, as xev sees them."""

    def __init__(self, program, path):
        self.path = path
        self.out = open(path, "w")
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", program.x_window,
                                         "-event", "structure", "-event", "property"],
                                        env=program.desktop.env, stdout=self.out,
                                        stderr=subprocess.DEVNULL)
        self.seen = 0

        # It listens once it hears the window manager change a property of the window.
        def heard():
            window_manager_round_trip(program)
            return "PropertyNotify" in self.path.read_text()
        wait_for("xev to listen", heard)

    def sizes(self):
        return [tuple(int(v) for v in line.split("width ")[1].split(", height "))
                for line in self.path.read_text().replace(",\n", "\n").splitlines()
                if "width " in line and ", height " in line]

    def mark(self):
        """Sizes from here on are the next action's."""
        self.seen = len(self.sizes())

    def since_mark(self):
        return self.sizes()[self.seen:]

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.out.close()


def window_manager_round_trip(program):
    """Returns once the window manager has dealt with all that was asked of it before: it
    answers requests in order, and this one it answers on the window's _NET_WM_STATE. (Wine
    leaves "below" alone; it sets other states of the list after its window's.)"""
    def below():
        out = subprocess.run(["xprop", "-id", program.x_window, "_NET_WM_STATE"],
                             env=program.desktop.env, capture_output=True, text=True).stdout
        return "_NET_WM_STATE_BELOW" in out
    want = not below()
    subprocess.run(["wmctrl", "-i", "-r", program.x_window, "-b",
                    ("add" if want else "remove") + ",below"], env=program.desktop.env,
                   check=True)
    wait_for("the window manager's answer", lambda: below() == want)


def stray_pixels(program, state):
    """Pixels of the X window that show neither the window's colour nor one of its controls."""
    left, top, width, height = program.x_geometry()
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                          "-depth", "8", "rgb:-"], env=program.desktop.env, capture_output=True,
                         check=True).stdout
    client_left, client_top = state["client"][:2]
    places = [(x + client_left - left, y + client_top - top, w, h)
              for x, y, w, h in state["places"].values()]
    stray = []
    for i in range(0, len(raw), 3):
        x, y = i // 3 % width, i // 3 // width
        if raw[i:i + 3] != state["face"] and not any(
                px <= x < px + w and py <= y < py + h for px, py, w, h in places):
            stray.append((x, y))
    return stray


def check_frame(program, design, log, what, screenshot):
    """After the window manager sized the window: back at its size, all of it painted."""
    try:
        wait_for(f"the window manager to size the window on {what}",
                 lambda: any(size != design for size in log.since_mark()))
    except TimeoutError:
        check(False, f"{what}: the window manager never sized the window ({log.since_mark()})")
        return
    state = program.state()

    def settled():
        return program.x_geometry()[2:] == design and not stray_pixels(program, state)
    try:
        wait_for(f"the window back at its size after {what}", settled)
    except TimeoutError:
        stray = stray_pixels(program, state)
        check(False, f"after {what} the window is {program.x_geometry()[2:]}, not {design}, "
                     f"with {len(stray)} pixels neither its colour nor a control's, first at "
                     f"{stray[:5]}")
    program.screenshot(screenshot)


def drag_frame_corner(program, dx, dy):
    """Drags the frame's bottom-right corner as a user does, in steps the manager follows."""
    left, top, width, height = program.x_geometry()
    out = subprocess.run(["xprop", "-id", program.x_window, "_NET_FRAME_EXTENTS"],
                         env=program.desktop.env, capture_output=True, text=True).stdout
    _, right, _, bottom = (int(v) for v in out.split("=")[1].split(","))
    x, y = left + width + right - 2, top + height + bottom - 2
    env = program.desktop.env
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=env, check=True)
    time.sleep(0.3)  # the manager shows the corner's cursor before it takes a press there
    subprocess.run(["xdotool", "mousedown", "1"], env=env, check=True)
    for step in range(1, 6):
        time.sleep(0.2)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + dx * step // 5),
                        str(y + dy * step // 5)], env=env, check=True)
    subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)


def test_frame(work):
    """Under a window manager: maximizing and dragging the frame leave the window at its size,
    and none of it shows anything but the window's colour and its controls."""
    desktop = Desktop(work / "openbox", window_manager=True)
    log = None
    try:
        program = Program(desktop, PROGRAM, work, name="frame")
        design = program.state()["client"][2:]
        check(design == (246, 136), f"under a window manager the client area is {design}")
        log = ConfigureLog(program, program.work / "configure.log")
        log.mark()
        subprocess.run(["wmctrl", "-i", "-r", program.x_window, "-b",
                        "add,maximized_vert,maximized_horz"], env=desktop.env, check=True)
        window_manager_round_trip(program)
        check_frame(program, design, log, "maximizing", work / "screenshot-maximized.png")
        log.mark()
        for _ in range(3):  # a press the manager took elsewhere than on the corner: again
            drag_frame_corner(program, 150, 110)
            window_manager_round_trip(program)
            if any(size != design for size in log.since_mark()):
                break
        check_frame(program, design, log, "dragging the frame", work / "screenshot-dragged.png")
        check(program.close() == 0, "the program under a window manager did not end with status 0")
    finally:
        if log:
            log.close()
        desktop.close()


def main():
    global PROGRAM, FAULT_PROGRAM, PROBE, EXPECTED, MIDIMAP
    parser = argparse.ArgumentParser()
    for name in ("program", "fault-program", "probe", "expected", "midimap", "work"):
        parser.add_argument("--" + name, type=Path, required=True)
    args = parser.parse_args()
    PROGRAM, FAULT_PROGRAM, PROBE = args.program, args.fault_program, args.probe
    EXPECTED, MIDIMAP = args.expected, args.midimap
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    desktop = Desktop(work)
    try:
        for test in (test_window, test_screen_reader, test_no_driver, test_failing_handler,
                     test_192_dpi):
            print(f"--- {test.__name__}")
            started = time.monotonic()
            try:
                test(desktop, work)
            except (TimeoutError, ControlsNotFound) as error:
                check(False, f"{test.__name__}: {error}")
            print(f"    {time.monotonic() - started:.1f} s")
    finally:
        desktop.close()
    print("--- test_frame")
    started = time.monotonic()
    try:
        test_frame(work)
    except (TimeoutError, ControlsNotFound) as error:
        check(False, f"test_frame: {error}")
    print(f"    {time.monotonic() - started:.1f} s")
    print(f"screenshots in {work}")
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


main()
