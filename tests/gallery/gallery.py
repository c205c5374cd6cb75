#!/usr/bin/env python3
"""Renders every screen of the game on the sample world to PNG files with an index page.

Runs the real program on the X display in DISPLAY (tests/gallery/gallery.sh starts a private
Xvfb): scripted states through the program's own options ("--shot" writes the first frame),
the others through real key presses and clicks (xdotool), read back from the window.

usage: gallery.py BUILD_DIR OUT_DIR
"""

import ctypes
import ctypes.util
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib
import struct

WIDTH, HEIGHT = 640, 480
WAIT_S = 30.0  # the longest wait for the program, on a busy machine with a sanitizer build


# --- PNG ----------------------------------------------------------------------------------------

def write_png(path, width, height, rgb):
    """rgb: bytes, rows top to bottom, 3 bytes a pixel."""
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise RuntimeError(f"{path}: not a binary PPM")
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():match.end() + width * height * 3]


# --- Reading a window back ----------------------------------------------------------------------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


class Display:
    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x = self.x11
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window that goes away between two reads must not end the script.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.on_error = handler(lambda display, event: 0)
        x.XSetErrorHandler(self.on_error)
        self.handle = x.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the X display")

    def grab(self, window):
        """The window's pixels as (width, height, rgb bytes), or None while it is not mapped."""
        x = self.x11
        attributes = XWindowAttributes()
        if not x.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        width, height = attributes.width, attributes.height
        image = x.XGetImage(self.handle, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        im = image.contents
        if im.bits_per_pixel != 32:
            raise RuntimeError("expected a 24-bit display")
        raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        x.XFree(im.data)
        x.XFree(image)
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = raw[y * im.bytes_per_line:y * im.bytes_per_line + width * 4]
            # BGRX in memory on a little-endian server
            rgb[y * width * 3 + 0:(y + 1) * width * 3:3] = row[2::4]
            rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
            rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
        return width, height, bytes(rgb)


def changed_fraction(a, b):
    """Share of the pixels that differ between two reads of the same size, sampled. Rows that
    changed almost whole are left out: the menus' light strip sweeps the screen a row band at a
    time, while a page change or a moved highlight touches only part of a row."""
    if a is None or b is None or a[0] != b[0] or a[1] != b[1]:
        return 1.0
    width, height, pa, pb = a[0], a[1], a[2], b[2]
    total = 0
    differ = 0
    for y in range(0, height, 3):
        row = y * width * 3
        count = 0
        changed = 0
        for i in range(row, row + width * 3, 3 * 5):
            count += 1
            if abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2]) > 24:
                changed += 1
        total += count
        if changed < count * 0.6:
            differ += changed
    return differ / max(total, 1)


# --- The program --------------------------------------------------------------------------------

def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=WAIT_S + 30)
    if check and result.returncode != 0:
        raise RuntimeError("xdotool " + " ".join(args) + ": " + result.stderr.strip())
    return result.stdout.strip()


class Gallery:
    def __init__(self, build, out):
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.program = os.path.join(self.build, "ostra")
        self.archives = os.path.join(self.build, "sample-world", "archives")
        self.work = tempfile.mkdtemp(prefix=".gallery-", dir=self.out)
        self.display = Display()
        self.entries = []  # (group, file, caption)
        self.failures = []
        # GALLERY_ONLY: a pattern naming the shots and sessions to render (all when unset).
        self.only = re.compile(os.environ.get("GALLERY_ONLY", ""))

    def wanted(self, name):
        return self.only.search(name) is not None

    def install(self, name):
        """The program alone in a folder of its own (it keeps its user files beside it)."""
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        target = os.path.join(folder, "ostra")
        try:
            os.link(self.program, target)
        except OSError:
            shutil.copy2(self.program, target)
        with open(os.path.join(folder, "options.cfg"), "w") as f:
            f.write(f"video.width={WIDTH}\nvideo.height={HEIGHT}\nvideo.window_mode=0\n")
        return folder

    def environment(self, folder):
        env = dict(os.environ)
        env.update({"SDL_AUDIODRIVER": "dummy", "HOME": folder, "ASAN_OPTIONS": "detect_leaks=0",
                    "SDL_VIDEODRIVER": "x11"})
        return env

    def arguments(self, folder, data=None):
        return [os.path.join(folder, "ostra"), "--data", data or self.archives, "--options-file",
                os.path.join(folder, "options.cfg"), "--mute"]

    def record(self, group, name, caption, width, height, rgb):
        file = name + ".png"
        write_png(os.path.join(self.out, file), width, height, rgb)
        self.entries.append((group, file, caption))
        print(f"gallery: {file}: {caption}", flush=True)

    def shot(self, group, name, caption, extra):
        """One first frame through the program's own "--shot"."""
        if not self.wanted(name):
            return
        folder = self.install(name)
        ppm = os.path.join(folder, "shot.ppm")
        result = subprocess.run(self.arguments(folder) + extra + ["--shot", ppm], cwd=folder,
                                env=self.environment(folder), capture_output=True, text=True,
                                timeout=WAIT_S * 3)
        if result.returncode != 0 or not os.path.exists(ppm):
            self.failures.append(f"{name}: exit {result.returncode}: {result.stderr.strip()[-400:]}")
            return
        self.record(group, name, caption, *read_ppm(ppm))

    # The game names its window "Ostra | ..." once the main loop runs; start-up may map the
    # window more than once before that.
    def session(self, name, extra=(), data=None, title="^Ostra [|]"):
        return Session(self, name, list(extra), data, title)

    def write_index(self):
        groups = []
        for group, _, _ in self.entries:
            if group not in groups:
                groups.append(group)
        parts = ["<!doctype html><meta charset=utf-8><title>Ostra screen gallery</title>",
                 "<style>body{background:#222;color:#ddd;font:14px sans-serif}"
                 "figure{display:inline-block;margin:6px;vertical-align:top}"
                 "img{width:320px;border:1px solid #555}figcaption{width:320px}</style>",
                 "<h1>Ostra screen gallery (sample world)</h1>"]
        for group in groups:
            parts.append(f"<h2>{html.escape(group)}</h2><div>")
            for g, file, caption in self.entries:
                if g == group:
                    parts.append(f"<figure><a href='{file}'><img src='{file}' alt=''></a>"
                                 f"<figcaption><b>{html.escape(file)}</b><br>{html.escape(caption)}"
                                 "</figcaption></figure>")
            parts.append("</div>")
        if self.failures:
            parts.append("<h2>Not rendered</h2><ul>")
            parts.extend(f"<li>{html.escape(f)}</li>" for f in self.failures)
            parts.append("</ul>")
        with open(os.path.join(self.out, "index.html"), "w") as f:
            f.write("\n".join(parts) + "\n")


class Session:
    """The program running in its window; real keys and clicks, frames read back."""

    def __init__(self, gallery, name, extra, data, title):
        self.gallery = gallery
        self.folder = gallery.install(name)
        # The pointer waits off the window: over a row it would pick that row.
        xdotool("mousemove", "1919", "1079")
        self.log = open(os.path.join(self.folder, "output.txt"), "w")
        self.process = subprocess.Popen(gallery.arguments(self.folder, data) + extra, cwd=self.folder,
                                        env=gallery.environment(self.folder), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.window = None
        self.title = title
        self.last = None

    def __enter__(self):
        found = xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.process.pid), "--name", self.title)
        self.window = int(found.split()[0])
        xdotool("windowfocus", "--sync", str(self.window), check=False)
        self.last = self.settled()
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return False

    def grab(self):
        return self.gallery.display.grab(self.window)

    def settled(self, before=None, least=0.001):
        """Waits until the picture differs from `before` (when given) and then holds still
        between two reads (the menus' light strip and pointer move a little); the last read."""
        deadline = time.monotonic() + WAIT_S
        previous = self.grab()
        while before is not None and changed_fraction(before, previous) < least:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended")
            if time.monotonic() > deadline:
                raise RuntimeError("the picture did not change")
            time.sleep(0.05)
            previous = self.grab()
        while True:
            time.sleep(0.1)
            now = self.grab()
            if changed_fraction(previous, now) < 0.01 or time.monotonic() > deadline:
                return now
            previous = now

    # A press is taken in at the next frame; waiting for the picture to change would miss a
    # highlight moving between two short labels, so each step waits for a still picture only.
    def key(self, *keys, change=False):
        for k in keys:
            before = self.grab()
            xdotool("key", "--delay", "60", k)
            self.last = self.settled(before if change else None)
        return self

    def click(self, x, y, change=False):
        before = self.grab()
        xdotool("mousemove", "--window", str(self.window), str(x), str(y))
        xdotool("click", "1")
        self.last = self.settled(before if change else None)
        return self

    def point(self, x, y):
        xdotool("mousemove", "--window", str(self.window), str(x), str(y))
        self.last = self.settled()
        return self

    def snap(self, group, name, caption):
        picture = self.settled()
        self.gallery.record(group, name, caption, *picture)
        return self


def run(gallery):
    g = gallery
    menus, hud, screens, worlds = "Menu pages", "HUD states", "Presentation screens", "Worlds"

    # Scripted states: the first frame of the program with its own options.
    g.shot(menus, "menu-main", "Main menu (--menu main)", ["--menu", "main"])
    g.shot(menus, "menu-game", "In-game menu (--menu game)", ["--menu", "game"])
    g.shot(menus, "menu-controls", "Controls list (--menu controls)", ["--menu", "controls"])
    g.shot(menus, "menu-confirm", "Confirmation question (--menu confirm)", ["--menu", "confirm"])
    g.shot(hud, "hud-panel", "Play: panel, gauges, counters and radar (--play)", ["--play"])
    g.shot(hud, "hud-map", "Map screen with lift and saving-plot icons (--map, enough money)",
           ["--play", "--money", "30000", "--map"])
    g.shot(hud, "hud-inventory", "Inventory panel (--inventory)", ["--play", "--inventory"])
    g.shot(hud, "hud-pause", "Pause picture and hint (--pause)", ["--play", "--pause"])
    g.shot(hud, "hud-shield-warning", "Shield gone: the centre piece blinks red (--damage)",
           ["--play", "--damage", "150", "--anim-ms", "400"])
    g.shot(hud, "hud-lift-short-of-money", "On T1U1's lift without the fare: the status line",
           ["--play", "--player", "2201", "1100", "--money", "0", "--simulate-ms", "5000"])
    g.shot(screens, "screen-story", "Story screen of a plain start", [])
    for world, level in (("UNDERGROUND", "T1U1"), ("CAVE", "T1C1"), ("HITEK", "T1H1"), ("CPU", "T2P1")):
        g.shot(worlds, f"world-{world.lower()}", f"{world}/{level}: one played frame",
               ["--level", f"{world}/{level}.3DG", "--play", "--simulate-ms", "200"])

    # Pages reached by the player's own keys and clicks, one running session each.
    for name, extra, steps in SESSIONS:
        if g.wanted(name):
            try:
                if "@disc" in extra:
                    # A fresh folder and the disc image: the program imports it in its first-run window.
                    disc = os.path.join(g.build, "sample-world", "disc-iso", "kavel.iso")
                    with g.session(name, [a for a in extra if a != "@disc"], data=disc,
                                   title="^Ostra - preparing") as s:
                        steps(s)
                else:
                    with g.session(name, extra) as s:
                        steps(s)
            except RuntimeError as error:
                g.failures.append(f"{name}: {error}")


def row(first, pitch, index):
    """Where a player clicks a row: on its text, which stands on the row's line."""
    return 300, first + pitch * index - 7


def menu_pages(s):
    m = "Menu pages"
    main, options, sub = (135, 45), (100, 45), (100, 30)
    s.snap(m, "menu-main-live", "Main menu in a running session")
    s.key("Down", "Down", "Down").snap(m, "menu-main-extras-selected", "Main menu, Extras selected by the keys")
    s.key("Return").snap(m, "menu-extras", "Extras page")
    s.key("Up").snap(m, "menu-extras-back", "Extras page, Back selected")
    s.key("Escape").click(*row(*main, 1)).snap(m, "menu-saved-sessions", "Saved sessions page (clicked)")
    s.key("Escape").click(*row(*main, 2)).snap(m, "menu-options", "Options page (clicked)")
    s.click(*row(*options, 0)).snap(m, "menu-options-video", "Options: video")
    s.click(*row(*sub, 2)).snap(m, "menu-options-effects", "Options: video effects")
    s.key("Escape").click(*row(*sub, 4)).snap(m, "menu-options-advanced-video", "Options: advanced video")
    s.key("Escape", "Escape").click(*row(*options, 1)).snap(m, "menu-options-audio", "Options: audio")
    s.key("Escape").click(*row(*options, 2)).snap(m, "menu-options-control", "Options: control")
    s.click(*row(*sub, 0)).snap(m, "menu-options-keyboard", "Options: keyboard bindings, first ten rows")
    s.key("Escape").click(*row(*sub, 1)).snap(m, "menu-options-mouse", "Options: mouse")
    s.key("Escape", "Escape").click(*row(*options, 3)).snap(m, "menu-options-session", "Options: session")
    s.click(*row(*sub, 0)).key("a", "c", "e").snap(m, "menu-name-entry",
                                                   "Options: player name being typed, with its caret")


def first_run(s):
    s.snap("First-run window", "first-run", "Importing the sample disc image on a first start")


def extras_screens(s):
    p = "Presentation screens"
    s.key("Down", "Down", "Down", "Return")
    s.key("Return").snap(p, "screen-scores", "Scores")
    s.key("Escape", "Down", "Return").snap(p, "screen-credits", "Credits")
    s.key("Escape", "Down", "Down", "Down", "Down", "Down", "Return").snap(
        "Menu pages", "menu-benchmark", "Benchmark page")
    s.key("Escape", "Up", "Return").snap(p, "screen-information", "Controls help")


def game_states(s):
    s.key("F3").snap("HUD states", "hud-help-legend", "Help legend (F3)")
    s.key("F3", "Escape").snap("Menu pages", "menu-game-live", "In-game menu (Esc)")


def new_game(s):
    s.key("Return").snap("Presentation screens", "screen-briefing", "Level briefing of a new game")


SESSIONS = [
    ("menus", ["--menu", "main"], menu_pages),
    ("first-run", ["--menu", "main", "@disc"], first_run),
    ("extras", ["--menu", "main"], extras_screens),
    ("game", ["--play"], game_states),
    ("new-game", ["--menu", "main"], new_game),
]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".png") or old == "index.html":
            os.remove(os.path.join(out, old))
    gallery = Gallery(build, out)
    try:
        run(gallery)
    except Exception as error:  # keep what was rendered; say what stopped it
        gallery.failures.append(f"stopped: {error}")
    finally:
        gallery.write_index()
        shutil.rmtree(gallery.work, ignore_errors=True)
    print(f"gallery: {len(gallery.entries)} pictures in {os.path.join(gallery.out, 'index.html')}")
    for failure in gallery.failures:
        print("gallery: not rendered: " + failure, file=sys.stderr)
    return 1 if gallery.failures else 0


if __name__ == "__main__":
    sys.exit(main())
