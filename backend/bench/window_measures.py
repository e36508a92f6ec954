"""What the window figures and the soak script measure: the memory of a
process tree, read from /proc, the moment a process started, and the moment
a window titled "Mervo" is mapped on the X display; and one turn of a bare
WebKitGTK view, the engine's own figure beside the window's."""
import ctypes
import json
import os
import struct
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "support"))


def run_on_virtual_display(marker):
    """Runs this script again inside xvfb-run and a session bus of its own,
    unless it already is (the marker variable says so)."""
    if os.environ.get(marker) == "1":
        return
    environment = dict(os.environ, NO_AT_BRIDGE="1", GDK_BACKEND="x11", PYTHONUNBUFFERED="1",
                       **{marker: "1"})
    command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp", "dbus-run-session", "--",
               sys.executable, *sys.argv]
    # The session bus and the accessibility registry announce themselves.
    quiet = subprocess.Popen(["grep", "--line-buffered", "-v", "-i", "dbus-daemon\\|SpiRegistry"], stdin=subprocess.PIPE)
    status = subprocess.call(command, env=environment, stdout=quiet.stdin, stderr=quiet.stdin)
    quiet.stdin.close()
    quiet.wait()
    sys.exit(status)


def bare_webkit_turn(src, turn_file):
    """One turn of a bare audio element in a plain WebKitGTK view (see
    bare_webkit.py): the turn script's result, or the end of what went
    wrong."""
    done = subprocess.run(["/usr/bin/python3", os.path.join(here, "bare_webkit.py"), src, turn_file],
                          capture_output=True, text=True, timeout=180)
    return json.loads(done.stdout.strip().splitlines()[-1]) if done.stdout.strip() else done.stderr[-500:]


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


def process_tree(pid):
    """The process and all its descendants."""
    found = [pid]
    for child in children(pid):
        found += process_tree(child)
    return found


def process_memory(pid):
    """(name, RSS kB, PSS kB), or None when the process is gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        fields = {}
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
                    fields[parts[0]] = int(parts[1])
        return name, fields["Rss:"], fields["Pss:"]
    except (OSError, KeyError):
        return None


def tree_memory(pid):
    """[(pid, name, RSS kB, PSS kB)] of every live process of the tree."""
    rows = []
    for member in process_tree(pid):
        measured = process_memory(member)
        if measured:
            rows.append((member, *measured))
    return rows


PAGE = os.sysconf("SC_PAGE_SIZE")


def anonymous_part(pid):
    """kB of the process's proportional set that no file backs (its heaps),
    0 when the process is gone."""
    try:
        return _rollup(pid).get("Pss_Anon", 0)
    except OSError:
        return 0


def _rollup(pid):
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                fields[parts[0].rstrip(":")] = int(parts[1])
    return fields


def _file_frames(pid):
    """The physical pages of the process's file mappings that are in memory."""
    frames = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for line in maps:
            parts = line.split(maxsplit=5)
            if len(parts) < 6 or not parts[5].startswith("/"):
                continue
            start, end = (int(x, 16) for x in parts[0].split("-"))
            pagemap.seek(start // PAGE * 8)
            entries = pagemap.read((end - start) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", entries):
                if entry >> 63:  # present; the low 55 bits are the frame
                    frames.add(entry & ((1 << 55) - 1))
    return frames


def tree_resident(pid):
    """The memory the tree keeps in RAM, each page counted once however many
    of the tree's processes map it, in kB: its anonymous and shared-memory
    pages (proportional set, which only its own processes share) plus every
    distinct page of the files it maps. Unlike the sum of the proportional
    sets, it does not move when processes outside the tree that map the same
    libraries start or end. Reading page frames needs root; None without."""
    anonymous = 0
    frames = set()
    try:
        for member in process_tree(pid):
            try:
                fields = _rollup(member)
                member_frames = _file_frames(member)
            except FileNotFoundError:
                continue  # ended meanwhile
            anonymous += fields.get("Pss_Anon", 0) + fields.get("Pss_Shmem", 0)
            frames |= member_frames
    except PermissionError:
        return None
    if frames == {0}:
        return None  # frames hidden: not root
    return anonymous + len(frames) * PAGE // 1024


def mib(kilobytes):
    return f"{kilobytes / 1024:.0f} MiB"


# Moments are seconds on the clock that counts from the machine's start,
# the clock /proc gives process start times on.
def now():
    return time.clock_gettime(time.CLOCK_BOOTTIME)


def from_epoch(seconds):
    """A moment given in seconds since the epoch (the page's clock)."""
    return seconds - time.time() + now()


def started_at(pid):
    """When the process started (to 1/CLK_TCK: 10 ms)."""
    with open(f"/proc/{pid}/stat") as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    return ticks / os.sysconf("SC_CLK_TCK")


class WindowMaps:
    """Notes the moment each window titled "Mervo" is mapped on the display."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        self.x11 = x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("can't open the display")
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY_MASK)
        self.maps = []  # moments
        self.changed = threading.Condition()
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        event = (ctypes.c_long * 24)()
        while True:
            self.x11.XNextEvent(self.display, event)
            if event[0] != self.MAP_NOTIFY:
                continue
            moment = now()
            window = event[5]  # XMapEvent: type, serial, send_event, display, event, window
            name = ctypes.c_char_p()
            if self.x11.XFetchName(self.display, window, ctypes.byref(name)) and name.value == b"Mervo":
                with self.changed:
                    self.maps.append(moment)
                    self.changed.notify_all()

    def first_after(self, moment, seconds=60):
        """The first map of a Mervo window after the moment, or None."""
        with self.changed:
            self.changed.wait_for(lambda: any(t >= moment for t in self.maps), seconds)
            return next((t for t in self.maps if t >= moment), None)
