#!/usr/bin/python3
"""The program's windows as a window manager meets them: on a virtual X
screen (Xvfb) with Openbox, the main window cannot be resized or maximised,
the zoom window still covers the screen, and the main window and the about
box carry the program's icon, pixel for pixel as Pillow decodes the icon
file. The steps run in the order of their names.

    window_manager_test.py PROGRAM ICON_FILE

Needs Xvfb, openbox, xdotool, wmctrl, xprop and python3-pil.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image

PROGRAM, ICON_FILE = os.path.abspath(sys.argv[1]), sys.argv[2]
MAIN_TITLE = "Tavrelin Version 1.0"
ABOUT_TITLE = "A propos de Tavrelin"
ZOOM_TITLE = " Zooms"
SCREEN = (1024, 768)
# The preview box's centre: Panel4 at (8, 372), ScrollBox1 at (4, 4) in it, 161 x 129.
PREVIEW = (8 + 4 + 80, 372 + 4 + 64)
# The "A propos" button's centre in the main window: the bottom band at
# y 517, the button at (396, 16) in it, 100 x 48.
ABOUT_BUTTON = (396 + 50, 517 + 16 + 24)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def wait_for(probe, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError(f"{what} did not happen within {seconds} s")


def visible_window(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def window_position(window):
    shell = run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["X"]), int(values["Y"])


def click(window, point, button="1"):
    x, y = window_position(window)
    run("xdotool", "mousemove", str(x + point[0]), str(y + point[1]), "click", button)


def geometry(window):
    shell = run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def window_property(window, name):
    return run("xprop", "-id", window, "-notype", name)


def icons_of(window):
    """The window's _NET_WM_ICON images as {(width, height): [ARGB, ...]}."""
    text = run("xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON")
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
    images, at = {}, 0
    while at + 2 <= len(numbers):
        width, height = numbers[at], numbers[at + 1]
        images[(width, height)] = numbers[at + 2: at + 2 + width * height]
        at += 2 + width * height
    return images


def reference_icon(size):
    with Image.open(ICON_FILE) as ico:
        image = ico.ico.getimage((size, size)).convert("RGBA")
    return [(a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in image.getdata()]


def premultiplied(argb):
    """Alpha, then each colour weighted by it: what reaches the screen. Qt
    keeps pixmaps premultiplied, so the colours of translucent pixels come
    back rounded."""
    alpha = argb >> 24
    return [alpha] + [((argb >> shift) & 0xFF) * alpha / 255 for shift in (16, 8, 0)]


def assert_same_icon(test, shown, expected):
    test.assertIsNotNone(shown, "no 48 x 48 icon")
    test.assertEqual(len(shown), len(expected))
    for at, (got, want) in enumerate(zip(shown, expected)):
        g, w = premultiplied(got), premultiplied(want)
        test.assertEqual(g[0], w[0], f"alpha of pixel {at % 48},{at // 48}")
        for channel in range(1, 4):
            test.assertLessEqual(abs(g[channel] - w[channel]), 1, f"colour of pixel {at % 48},{at // 48}")


class WindowManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.work.cleanup)
        pictures = os.path.join(cls.work.name, "pictures")
        os.mkdir(pictures)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(cls.work.name, "config"), QT_QPA_PLATFORM="xcb",
                   HOME=cls.work.name)
        cls.processes = []
        cls.addClassCleanup(cls.stop_processes)
        # The server picks a free display and writes its number when ready.
        read_end, write_end = os.pipe()
        cls.processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                               f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                                              pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            display = announced.readline().strip()
        if not display:
            raise AssertionError("the X server did not start")
        env["DISPLAY"] = os.environ["DISPLAY"] = f":{display}"
        cls.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                       capture_output=True, text=True).stdout,
                 "the window manager's start")
        cls.processes.append(subprocess.Popen([PROGRAM], cwd=pictures, env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
        cls.main = wait_for(lambda: visible_window(MAIN_TITLE), "the main window's appearance")
        time.sleep(0.5)

    @classmethod
    def stop_processes(cls):
        for process in reversed(cls.processes):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def test_1_main_window_keeps_its_size(self):
        self.assertEqual(geometry(self.main), (792, 593))
        actions = window_property(self.main, "_NET_WM_ALLOWED_ACTIONS")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(action, actions)
        # Asked all the same, the window manager keeps the window's size.
        run("xdotool", "windowsize", self.main, "1000", "700")
        run("wmctrl", "-i", "-r", self.main, "-b", "add,maximized_vert,maximized_horz")
        time.sleep(1)
        self.assertEqual(geometry(self.main), (792, 593))

    def test_2_zoom_window_covers_the_screen(self):
        click(self.main, PREVIEW)
        zoom = wait_for(lambda: visible_window(ZOOM_TITLE), "the zoom window's appearance")
        time.sleep(0.5)
        self.assertEqual(window_position(zoom), (0, 0))
        self.assertEqual(geometry(zoom), SCREEN)
        click(zoom, (SCREEN[0] // 2, SCREEN[1] // 2), button="3")  # its menu closes it
        wait_for(lambda: visible_window(ZOOM_TITLE) is None, "the zoom window's close")

    def test_3_every_window_shows_the_program_icon(self):
        expected = reference_icon(48)
        assert_same_icon(self, icons_of(self.main).get((48, 48)), expected)
        click(self.main, ABOUT_BUTTON)
        about = wait_for(lambda: visible_window(ABOUT_TITLE), "the about box's appearance")
        assert_same_icon(self, icons_of(about).get((48, 48)), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
