"""The pieces the real-engine cases are built from: a virtual X server, a game folder with the
OpenArena data and an "arena" mod, the launcher on a pseudo-terminal of its own (as a player starts
it in a terminal), a dedicated server on loopback, and key presses into the engine's window.

Everything started here is remembered by process ID and ended by `Rig.close`, so that no engine,
server or X server outlives a run, however it ends.
"""

import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

ENGINE = "/usr/lib/ioquake3/ioquake3"
DEDICATED = "/usr/lib/ioquake3/ioq3ded"
# The native game code and the data, as Debian's openarena packages lay them out.
BASE_DATA = "/usr/lib/openarena/baseoa"

# The engine's console speed depends on its frame rate (it reads its terminal between frames); the
# cases run at a low one, where every byte the launcher types costs the most.
MAX_FPS = 20

ANSI = re.compile(r"\x1b\[[0-?]*[ -/]*[@-~]|\x1b[78]")


class Failure(Exception):
    """A check that did not hold; the message says what was expected and what was seen."""


def wait_until(predicate, timeout, step=0.05):
    """Polls `predicate` until it returns something true or `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(step)


def processes_mentioning(text):
    """Process IDs of live (not zombie) processes whose command line contains `text`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if text in cmdline and state != "Z":
            found.append(int(entry))
    return found


def kill_quietly(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


class VirtualDisplay:
    """Xvfb on a display number it picks itself; the engine renders there in software."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class GameFolder:
    """A game folder as a player of the mod has it: the engine as ./qgame.so, the base data, the
    "arena" mod folder with its package, and the launcher's music folder.

    The mod's package holds an arena.cfg that names an arena ("arena0"), run at start by the mod
    folder's autoexec.cfg; it stands in for the arena mod, which names the arena of each map it
    loads. Between maps the cases set "arena0" in the game's console the same way.
    """

    def __init__(self, root, music_source, arena, ra3_maps=(), blacklist=()):
        self.path = tempfile.mkdtemp(prefix="q3a-real-engine.", dir=root)
        self.home = os.path.join(self.path, "home")
        self.tmp = os.path.join(self.path, "tmp")
        os.makedirs(self.home)
        os.makedirs(self.tmp)
        # The engine looks for its renderer next to the path it was started as, so qgame.so starts
        # it from its own folder rather than being a link to it. The settings are the player's: a
        # window, the lighter renderer and a low frame rate.
        self.write("qgame.so", "\n".join([
            "#!/bin/sh",
            f'exec {ENGINE} +set com_basegame baseoa +set fs_basepath "{self.path}" '
            f'+set fs_homepath "{self.home}" +set com_maxfps {MAX_FPS} +set cl_renderer opengl1 '
            '+set r_mode 3 +set r_fullscreen 0 "$@"', ""]))
        os.chmod(os.path.join(self.path, "qgame.so"), 0o755)
        os.symlink(BASE_DATA, os.path.join(self.path, "baseoa"))
        mod = os.path.join(self.path, "arena")
        os.makedirs(os.path.join(mod, "music"))
        self.write("arena/arena.cfg", f'set arena0 "{arena}"\n')
        subprocess.run(["zip", "-q", "zz-arena.pk3", "arena.cfg"], cwd=mod, check=True)
        os.remove(os.path.join(mod, "arena.cfg"))
        # The engine runs an autoexec.cfg only from a folder, never from a package.
        self.write("arena/autoexec.cfg", "exec arena.cfg\n")
        music = os.path.join(mod, "music")
        tracks = sorted(name for name in os.listdir(music_source) if name.endswith(".ogg"))
        for name in tracks:
            shutil.copy(os.path.join(music_source, name), music)
        self.write("arena/music/playlist.txt", "".join(name + "\n" for name in tracks))
        self.write("arena/music/ra3_maps.txt", "".join(name + "\n" for name in ra3_maps))
        self.write("arena/music/arena0_bl.txt", "".join(name + "\n" for name in blacklist))

    def write(self, relative, text):
        with open(os.path.join(self.path, relative), "w") as f:
            f.write(text)


class OutputLog:
    """Lines read from a terminal, each with the moment it was read; a reader thread appends,
    the cases wait on them."""

    def __init__(self, fd, transcript):
        self.fd = fd
        self.lines = []  # (seconds since the start, text)
        self.start = time.monotonic()
        self.changed = threading.Condition()
        self.closed = False
        self.transcript = transcript
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                data = b""
            if not data:
                break
            now = time.monotonic() - self.start
            pending += data
            *complete, pending = pending.split(b"\n")
            with self.changed:
                for raw in complete:
                    text = ANSI.sub("", raw.decode(errors="replace")).rstrip("\r")
                    self.lines.append((now, text))
                    self.transcript.write(f"{now:8.3f} {text}\n")
                self.changed.notify_all()
        with self.changed:
            self.closed = True
            self.changed.notify_all()
        self.transcript.close()

    def count(self):
        with self.changed:
            return len(self.lines)

    def find(self, predicate, start=0):
        """Index of the first line from `start` on for which `predicate(text)` holds, or None."""
        with self.changed:
            for index in range(start, len(self.lines)):
                if predicate(self.lines[index][1]):
                    return index
        return None

    def wait_for(self, predicate, start=0, timeout=30.0):
        """Waits for a matching line from `start` on; returns its index or None at the deadline
        (or when the output has ended)."""
        deadline = time.monotonic() + timeout
        with self.changed:
            index = start
            while True:
                while index < len(self.lines):
                    if predicate(self.lines[index][1]):
                        return index
                    index += 1
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.closed:
                    return None
                self.changed.wait(remaining)

    def line(self, index):
        with self.changed:
            return self.lines[index]

    def since(self, start):
        with self.changed:
            return list(self.lines[start:])


def equals(text):
    return lambda line: line == text


def starts(prefix):
    return lambda text: text.startswith(prefix)


def contains(part):
    return lambda text: part in text


def start_on_terminal(arguments, folder, environment):
    """Starts a program in `folder` as the leader of a new session whose controlling terminal is a
    new pseudo-terminal; returns its process ID and the terminal's master side."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            os.execve(arguments[0], arguments, environment)
        finally:
            os._exit(127)
    return pid, fd


class LauncherSession:
    """The launcher started in a terminal of its own, as a player starts it: it leads a session
    whose controlling terminal is a pseudo-terminal, so its diagnostic lines show, what the test
    writes there is what a player types, and a Ctrl+C there interrupts its foreground group."""

    def __init__(self, launcher, game, arguments, environment, transcript):
        self.game = game
        self.arguments = [launcher] + arguments
        self.pid, self.fd = start_on_terminal(self.arguments, game.path, environment)
        self.status = None
        transcript.write("$ " + " ".join(self.arguments) + "\n")
        self.output = OutputLog(self.fd, transcript)

    def type(self, text):
        """Writes `text` into the launcher's terminal, as typed."""
        os.write(self.fd, text.encode())

    def interrupt(self):
        """Ctrl+C in the launcher's terminal."""
        os.write(self.fd, b"\x03")

    def wait_exit(self, timeout):
        """The launcher's exit status (negative: the signal that ended it), or None if it still runs
        after `timeout` seconds."""
        def reaped():
            if self.status is None:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
                if pid == self.pid:
                    self.status = os.waitstatus_to_exitcode(status)
            return self.status is not None
        wait_until(reaped, timeout)
        return self.status

    def engines(self):
        """Engine processes of this game folder that still run."""
        # The engine rewrites its own program path, so it is found by its home folder, which the
        # dedicated server does not share.
        return processes_mentioning(f"fs_homepath {self.game.home} ")

    def engine_arguments(self):
        """The running engine's arguments after its program path."""
        pid = self.engine_pid()
        if pid is None:
            return []
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [part.decode(errors="replace") for part in f.read().split(b"\0")[1:] if part]

    def engine_pid(self):
        engines = self.engines()
        return engines[0] if engines else None

    def close(self):
        """Ends whatever is left of the launcher and its engine."""
        if self.status is None:
            kill_quietly(self.pid)
            self.wait_exit(5)
        for pid in self.engines():
            kill_quietly(pid)
        wait_until(lambda: not self.engines(), 5)
        self.output.thread.join(5)
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class DedicatedServer:
    """Debian's dedicated server on loopback with the same game folder and mod, on a pseudo-terminal
    so that the cases can type server commands (a map change) into its console."""

    def __init__(self, game, first_map, transcript, environment):
        self.port = free_udp_port()
        self.home = os.path.join(game.path, "server-home")
        # Debian's dedicated server, or else the engine itself started as one.
        program, dedicated = (DEDICATED, []) if os.path.exists(DEDICATED) else (ENGINE, ["+set", "dedicated", "1"])
        arguments = [program, *dedicated, "+set", "com_basegame", "baseoa", "+set", "fs_basepath", game.path,
                     "+set", "fs_homepath", self.home,
                     "+set", "fs_game", "arena", "+set", "net_enabled", "1", "+set", "net_ip", "127.0.0.1",
                     "+set", "net_port", str(self.port), "+set", "sv_pure", "0", "+set", "ttycon", "1",
                     "+map", first_map]
        self.pid, self.fd = start_on_terminal(arguments, game.path, environment)
        self.ended = False
        transcript.write("$ " + " ".join(arguments) + "\n")
        self.output = OutputLog(self.fd, transcript)

    def running(self):
        return bool(processes_mentioning(f"fs_homepath {self.home} "))

    def command(self, text):
        os.write(self.fd, (text + "\n").encode())

    def _reaped(self):
        if not self.ended:
            self.ended = os.waitpid(self.pid, os.WNOHANG)[0] == self.pid
        return self.ended

    def close(self):
        """Ends the server (a terminate request, then a kill after 5 s); safe to call again."""
        if not self.ended:
            kill_quietly(self.pid, signal.SIGTERM)
            if not wait_until(self._reaped, 5):
                kill_quietly(self.pid)
                os.waitpid(self.pid, 0)
                self.ended = True
        self.output.thread.join(5)
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class EngineWindow:
    """Key presses into the engine's window with xdotool, as a player presses keys in the game."""

    def __init__(self, display, engine_pid):
        self.env = dict(os.environ, DISPLAY=display)
        self.window = None
        def found():
            result = subprocess.run(["xdotool", "search", "--pid", str(engine_pid)],
                                    env=self.env, capture_output=True, text=True)
            windows = result.stdout.split()
            if windows:
                self.window = windows[-1]
            return self.window
        if not wait_until(found, 20, 0.2):
            raise Failure(f"no window of the engine (process {engine_pid})")

    def _xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True, capture_output=True, timeout=20)

    def key(self, name):
        """One key press with the window focused (keys reach the engine as from the keyboard)."""
        self._xdotool("windowfocus", "--sync", self.window)
        self._xdotool("key", "--clearmodifiers", name)

    def console(self, command, leaves_map=False):
        """Types `command` into the engine's own console: the ` key opens it, Return runs the
        command. The engine closes its console itself on every map load and on leaving a map; after
        any other command the ` key closes it again, so that later keys reach the game."""
        self.key("grave")
        self._xdotool("type", "--delay", "20", command)
        self.key("Return")
        if not leaves_map:
            self.key("grave")
