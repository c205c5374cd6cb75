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

    def size(self, window):
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes.width, attributes.height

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
    """Share of the pixels that differ between two reads of the same size, sampled. A narrow band
    of rows that changed almost whole is left out: the menus' light strip sweeps the screen, while
    a moved highlight touches only part of a row and a new screen changes most rows."""
    if a is None or b is None or a[0] != b[0] or a[1] != b[1]:
        return 1.0
    width, height, pa, pb = a[0], a[1], a[2], b[2]
    rows = []
    for y in range(0, height, 3):
        row = y * width * 3
        count = 0
        changed = 0
        for i in range(row, row + width * 3, 3 * 5):
            count += 1
            if abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2]) > 24:
                changed += 1
        rows.append((count, changed))
    whole = [changed >= count * 0.6 for count, changed in rows]
    sweep = sum(whole) <= 8  # the strip is 10 pixels high: at most a few sampled rows
    total = sum(count for count, _ in rows)
    differ = sum(changed for (count, changed), w in zip(rows, whole) if not (w and sweep))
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

    def find_window(self):
        found = ""
        deadline = time.monotonic() + WAIT_S * 2
        while not found:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("no window " + self.title)
            found = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), "--name", self.title,
                            check=False)
            if not found:
                time.sleep(0.01)
        # The game's window has the size of the options file; a start-up probe window may not.
        windows = [int(w) for w in found.split()]
        sized = [w for w in windows if self.gallery.display.size(w) == (WIDTH, HEIGHT)]
        self.window = (sized or windows)[-1]
        xdotool("windowfocus", "--sync", str(self.window), check=False)

    def __enter__(self):
        # Start-up may map a window more than once: the one shown once the picture holds stays.
        self.find_window()
        self.settled()
        self.find_window()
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
        """The window's picture; start-up may replace the window, which is then looked up again."""
        deadline = time.monotonic() + WAIT_S
        while True:
            picture = self.gallery.display.grab(self.window)
            if picture is not None:
                return picture
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the window went away")
            time.sleep(0.05)
            self.find_window()

    def settled(self):
        """Waits until the picture holds still between two reads (the menus' light strip and
        pointer move a little); the last read. A key or a click is taken in at the next frame."""
        deadline = time.monotonic() + WAIT_S
        previous = self.grab()
        while True:
            time.sleep(0.1)
            now = self.grab()
            if changed_fraction(previous, now) < 0.01 or time.monotonic() > deadline:
                return now
            previous = now

    def key(self, *keys):
        for k in keys:
            xdotool("key", k)
            self.settled()
        return self

    def click(self, x, y):
        xdotool("mousemove", "--window", str(self.window), str(x), str(y))
        xdotool("click", "1")
        self.settled()
        return self

    def until(self, done, what):
        """Reads the window until done(picture) holds; that picture."""
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            picture = self.grab()
            if done(picture):
                return picture
            time.sleep(0.02)
        raise RuntimeError("waited in vain for " + what)

    def snap(self, group, name, caption):
        self.gallery.record(group, name, caption, *self.settled())
        return self

    def catch(self, action, group, name, caption, least=0.15):
        """Runs `action` (a key name, or a row to click as (x, y)) and keeps the first picture
        that differs from the one before in a good part of its pixels: a screen shown only while
        the program works (the loading screen) or one that moves (the intro)."""
        before = self.grab()
        if isinstance(action, tuple):
            xdotool("mousemove", "--window", str(self.window), str(action[0]), str(action[1]))
            xdotool("click", "1")
        elif action is not None:
            xdotool("key", action)
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            now = self.grab()
            if changed_fraction(before, now) > least:
                self.gallery.record(group, name, caption, *now)
                return self
            time.sleep(0.01)
        raise RuntimeError(f"{name}: no new picture")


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
           ["--play", "--damage", "45", "--anim-ms", "400"])
    g.shot(hud, "hud-lock-warning", "Near T1U1's turret: the danger lamp of a lock-on",
           ["--play", "--player", "1950", "704", "--simulate-ms", "1500"])
    g.shot(screens, "screen-death", "Death sequence with the failure overlay (--damage)",
           ["--play", "--damage", "150", "--anim-ms", "400"])
    g.shot(hud, "hud-lift-short-of-money", "On T1U1's lift without the fare: the status line",
           ["--play", "--player", "2201", "1100", "--money", "0", "--simulate-ms", "5000"])
    # The level banner rises from the bottom edge a pixel every 14 ms: after a second it stands whole.
    for world, level in (("UNDERGROUND", "T1U1"), ("CAVE", "T1C1"), ("HITEK", "T1H1"), ("CPU", "T2P1")):
        g.shot(worlds, f"world-{world.lower()}", f"{world}/{level}: a played second, the level banner risen",
               ["--level", f"{world}/{level}.3DG", "--play", "--simulate-ms", "1000"])

    # The first-run window: a data folder without the game stops at its error view, which waits
    # for the player.
    if g.wanted("first-run"):
        empty = tempfile.mkdtemp(prefix="no-game-", dir=g.work)
        try:
            with g.session("first-run", data=empty, title="^Ostra - preparing") as s:
                s.snap(screens, "first-run-window", "First-run window: no game data found, Retry or Exit")
        except Exception as error:
            g.failures.append(f"first-run: {error}")

    # Pages reached by the player's own keys and clicks, one running session each.
    for name, extra, steps in SESSIONS:
        if g.wanted(name):
            try:
                with g.session(name, extra) as s:
                    steps(s)
            except Exception as error:  # keep the other sessions' pictures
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


def story(s):
    p = "Presentation screens"
    # A plain start shows the loading screen first, while the game prepares its level.
    loading = s.grab()
    s.until(lambda pic: changed_fraction(loading, pic) > 0.3, "the story screen")
    s.snap(p, "screen-story", "Story screen of a plain start")


def extras_screens(s):
    p = "Presentation screens"
    extras = (90, 30)
    s.click(*row(135, 45, 3))
    s.click(*row(*extras, 0)).snap(p, "screen-scores", "Scores")
    s.key("Escape").catch(row(*extras, 1), p, "screen-credits", "Credits, scrolling", least=0.05)
    s.key("Escape").click(*row(*extras, 3)).snap(p, "screen-slides", "Slide show")
    s.key("Escape").click(*row(*extras, 5)).snap(p, "screen-information", "Controls help")
    s.key("Escape").click(*row(*extras, 6)).snap("Menu pages", "menu-benchmark", "Benchmark page")
    s.key("Escape").catch(row(*extras, 2), p, "screen-intro", "The intro movie")


def game_states(s):
    # The level banner rises through the legend's lower labels for its first five seconds.
    time.sleep(5.5)
    s.key("F3").snap("HUD states", "hud-help-legend", "Help legend (F3)")
    s.key("F3", "Escape").snap("Menu pages", "menu-game-live", "In-game menu (Esc)")


def new_game(s):
    s.catch("Return", "Presentation screens", "screen-loading", "Loading screen of a new game")
    s.catch(None, "Presentation screens", "screen-briefing-start", "Level briefing of a new game, typing", least=0.1)
    # Typed one character each 50 ms: the whole text stands once the picture holds still a while.
    last = [s.grab(), time.monotonic()]

    def typed(picture):
        if changed_fraction(last[0], picture) > 0.0002:
            last[:] = [picture, time.monotonic()]
        return time.monotonic() - last[1] > 1.5

    s.gallery.record("Presentation screens", "screen-briefing", "Level briefing of a new game, typed out",
                     *s.until(typed, "the typed briefing"))
    s.key("Escape")
    start = s.grab()
    s.until(lambda pic: changed_fraction(start, pic) > 0.008, "the level banner")
    # It enters at the bottom edge and rises 71 pixels a second: a second and a half later it
    # stands whole, even on a machine that runs the game at half speed.
    time.sleep(1.5)
    s.gallery.record("Worlds", "world-underground-banner", "A new game after its briefing: the level banner risen",
                     *s.grab())


def demo(s):
    s.click(*row(135, 45, 3))
    s.catch(row(90, 30, 4), "Worlds", "demo-start", "Extras > Demo: the recorded demo starts", least=0.3)
    # The recording plays on by itself: a frame two seconds in shows it moving.
    time.sleep(2.0)
    s.gallery.record("Worlds", "demo-playing", "The recorded demo, two seconds in", *s.grab())


SESSIONS = [
    ("menus", ["--menu", "main"], menu_pages),
    ("story", [], story),
    ("extras", ["--menu", "main"], extras_screens),
    ("game", ["--play"], game_states),
    ("new-game", ["--menu", "main"], new_game),
    ("demo", ["--menu", "main"], demo),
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
