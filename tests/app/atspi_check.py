#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the running program over AT-SPI as a screen reader does: the window, the keyboard
picture and the two lists, then changes the chord with the keyboard and waits for the picture
to say the new chord and for the change to be announced. Exits 1 with what it saw on a fault.
Usage: atspi_check.py <X window id of the program's window>"""
import subprocess
import sys
import time
from pathlib import Path

import pyatspi
from gi.repository import GLib

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import session  # noqa: E402

window_id = sys.argv[1]
faults = []


def check(ok, what):
    if not ok:
        faults.append(what)
        print("accessibility: " + what, file=sys.stderr)


def pump(seconds=0.05):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def wait_for(condition, seconds=session.PATIENCE):
    """The condition's first true value, or None; AT-SPI's events are taken meanwhile."""
    try:
        # An exception: the tree is still being built.
        return session.wait_for("the accessibility tree", condition, seconds, meanwhile=pump,
                                not_yet=(Exception,))
    except TimeoutError:
        return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "harmodex":
            return app
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


app = wait_for(find_app)
if app is None:
    sys.exit("accessibility: no application named harmodex on the accessibility bus")
frame = wait_for(lambda: app.getChildAtIndex(0))
if frame is None:
    sys.exit("accessibility: the application has no window")
check(frame.getRole() == pyatspi.ROLE_FRAME, "the window is a %s" % frame.getRoleName())
check(frame.name == "Harmodex", "the window is named %r" % frame.name)


def all_of(role):
    return [n for n in walk(frame) if n.getRole() == role]


images = all_of(pyatspi.ROLE_IMAGE)
check(len(images) == 1, "%d images in the frame" % len(images))
picture = images[0] if images else None
if picture is not None:
    check(picture.name == "C なし  （メジャー）", "the picture is named %r" % picture.name)
    check(picture.description == "C, E, G", "the picture's description is %r" % picture.description)

lists = all_of(pyatspi.ROLE_COMBO_BOX)
check([b.name for b in lists] == ["根音", "コードの種類"],
      "the lists are named %r" % [b.name for b in lists])


def field_text(box):
    for n in walk(box):
        if n.getRole() == pyatspi.ROLE_TEXT:
            text = n.queryText()
            return text.getText(0, text.characterCount)
    return None


if len(lists) == 2:
    check(field_text(lists[0]) == "C", "the root list's text is %r" % field_text(lists[0]))
    check(field_text(lists[1]) == "なし  （メジャー）",
          "the chord list's text is %r" % field_text(lists[1]))

# What a screen reader hears of the picture while the chord changes.
heard = []


def on_event(event):
    if picture is not None and event.source == picture:
        heard.append((event.type, event.source.name, event.source.description))


pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "object:property-change:accessible-description")
pump(0.5)

subprocess.run(["xdotool", "windowactivate", "--sync", window_id], check=True)
key("Tab", "m", "7")
if picture is not None:
    said = wait_for(lambda: picture.name == "C m7" and
                    picture.description == "C, D♯(E♭), G, A♯(B♭)")
    check(said, "after typing m7 the picture says %r, %r" % (picture.name, picture.description))
    announced = wait_for(lambda: any(t.endswith("accessible-name") and name == "C m7"
                                     for t, name, _ in heard))
    check(announced, "no name change announced for C m7; heard %r" % heard)
if len(lists) == 2:
    check(lists[1].name == "コードの種類", "the chord list is now named %r" % lists[1].name)
    check(wait_for(lambda: field_text(lists[1]) == "m7"),
          "the chord list's text is %r" % field_text(lists[1]))

# The open list marks the selected item.
key("alt+Down")
if len(lists) == 2:
    items = wait_for(lambda: [n for n in walk(lists[1]) if n.getRole() == pyatspi.ROLE_LIST_ITEM
                              and n.getState().contains(pyatspi.STATE_SHOWING)])
    selected = [n.name for n in items or [] if n.getState().contains(pyatspi.STATE_SELECTED)]
    check(selected == ["m7"], "the open list marks %r as selected" % selected)
key("Escape")

pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name",
                                         "object:property-change:accessible-description")
sys.exit(1 if faults else 0)
