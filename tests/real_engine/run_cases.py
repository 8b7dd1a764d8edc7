#!/usr/bin/env python3
"""The launcher with the real ioquake3 engine and the OpenArena data, started the ways players start
a game, checked from the launcher's own output (--debug: its [DEBUG] lines and the game's console
as "[GAME] ..." lines).

usage: run_cases.py LAUNCHER DEMO_MUSIC LOG_FOLDER [CASE...]

Each case runs the launcher in a fresh game folder on a terminal of its own, and ends it with Ctrl+C
in that terminal. Nothing helps the launcher: the command lines are the ones players use.
Prints one PASS/FAIL line per check and a summary; exits with status 1 if any check failed.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from engine_rig import (DedicatedServer, EngineWindow, Failure, GameFolder, LauncherSession,
                        VirtualDisplay, contains, equals, starts, wait_until)

MOD_ACTIVE = "[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"
PLAYING = "[DEBUG] Playing: "
VOLUME_APPLIED = "[DEBUG] Set music volume to 0.25 by game client."  # the engine's default is 0.25
MAP_LOADED = "[GAME] Com_TouchMemory:"
INTERFACE_LOADED = "[GAME] Loading vm file vm/ui.qvm..."
ARENA_MAP = "[DEBUG] RA3 map detected. Advancing track."
NOT_ARENA_MAP = "[DEBUG] Not an RA3 map. Checking for override."
BLACKLISTED = "[DEBUG] RA3 Arena found on blacklist - disabling music."
CLASSIFIED = (ARENA_MAP, NOT_ARENA_MAP, BLACKLISTED, "[DEBUG] Found override for: ")
REFUSED = "Music controls only available for RA3 maps."

# The goal for the launcher's queries: a map classified this soon after it has loaded.
CLASSIFY_WITHIN = 2.0
# Ctrl+C in a map, twenty times in a row, each end within this many seconds.
ENDS_IN_A_ROW = 20
END_WITHIN = 3.0
MAP_LOAD_TIMEOUT = 30.0
# A frame rate players run at (250 frames a second): the game reads the launcher's longest line,
# the keys' bindings, within half a second, so each moment stays one line.
NORMAL_FPS = 250
ANSWER_TIMEOUT = 15.0

# The four music keys: xdotool key name, the line the bound echo prints, what the launcher says.
KEYS = [
    ("bracketright", "]\\nexttrack", starts(PLAYING)),
    ("bracketleft", "]\\prevtrack", starts(PLAYING)),
    ("backslash", "]\\musicmode", starts("[DEBUG] Mode changed to: ")),
    ("apostrophe", "]\\pausetrack", None),  # pauses: nothing is printed
    ("apostrophe", "]\\pausetrack", None),  # and resumes
]


class Case:
    """One named case: its checks, and the map loads whose classification time is measured."""

    def __init__(self, name, rig):
        self.name = name
        self.rig = rig
        self.checks = []
        self.timed_loads = []  # (label, session, index of the map-load line)
        self.sessions = []

    def check(self, what, ok, detail=""):
        self.checks.append((what, bool(ok)))
        suffix = f"  [{detail}]" if detail and not ok else ""
        print(f"  {'PASS' if ok else 'FAIL'}  {what}{suffix}", flush=True)
        return bool(ok)

    def expect(self, session, what, predicate, start, timeout):
        """Checks that a line matching `predicate` comes from `start` on; returns its index."""
        index = session.output.wait_for(predicate, start, timeout) if start is not None else None
        self.check(what, index is not None,
                   "never seen" if start is not None else "not reached: an earlier step failed")
        return index

    def expect_absent(self, session, what, predicate, start, wait):
        """Checks that no matching line comes from `start` on within `wait` seconds."""
        if start is None:
            return self.check(what, False, "not reached: an earlier step failed")
        index = session.output.wait_for(predicate, start, wait)
        return self.check(what, index is None,
                          "seen: " + session.output.line(index)[1] if index is not None else "")

    def launch(self, game, arguments):
        session = self.rig.launch(self.name, game, arguments)
        self.sessions.append(session)
        return session

    def time_classification(self, label, session, load):
        if load is not None:
            self.timed_loads.append((label, session, load))

    def passed(self):
        return all(ok for _, ok in self.checks)


class Rig:
    """What all cases share: the display, the music, the launcher, and everything to clean up."""

    def __init__(self, launcher, demo_music, log_folder):
        self.launcher = launcher
        self.log_folder = log_folder
        self.root = tempfile.mkdtemp(prefix="q3a-real-engine.")
        self.sessions = []
        self.servers = []
        self.music = os.path.join(self.root, "music")
        os.makedirs(self.music)
        # Long tracks, so that no track ends by itself while a case runs.
        for title in ("Arena Anthem", "Final Frag", "Railgun Blues", "Rocket Waltz"):
            subprocess.run([demo_music, os.path.join(self.music, title + ".ogg"), "300"], check=True)
        self.display = VirtualDisplay()  # last: nothing after it can fail and leave it running

    def game(self, arena, ra3_maps=(), blacklist=()):
        return GameFolder(self.root, self.music, arena, ra3_maps, blacklist)

    def environment(self, game):
        env = dict(os.environ)
        env.update(DISPLAY=self.display.name, LIBGL_ALWAYS_SOFTWARE="1", LP_NUM_THREADS="2",
                   SDL_AUDIODRIVER="dummy", TMPDIR=game.tmp, TERM="xterm")
        return env

    def transcript(self, name):
        return open(os.path.join(self.log_folder, name + ".log"), "a")

    def launch(self, name, game, arguments):
        session = LauncherSession(self.launcher, game, arguments, self.environment(game),
                                  self.transcript(name))
        self.sessions.append(session)
        return session

    def server(self, name, game, first_map):
        server = DedicatedServer(game, first_map, self.transcript(name + ".server"),
                                 self.environment(game))
        self.servers.append(server)
        return server

    def window(self, session):
        pid = wait_until(session.engine_pid, 20, 0.2)
        if pid is None:
            raise Failure("the engine did not start")
        return EngineWindow(self.display.name, pid)

    def end_processes(self):
        """Ends every launcher, engine and server still running. Called after each case, so that an
        engine left behind (hung, holding the pointer grab) cannot slow down the next case."""
        for process in self.sessions + self.servers:
            try:
                process.close()
            except Exception:  # the others must still be ended
                traceback.print_exc()

    def close(self):
        try:
            self.end_processes()
        finally:
            self.display.close()
            if os.environ.get("KEEP"):
                print(f"kept {self.root}")
            else:
                shutil.rmtree(self.root, ignore_errors=True)


def interrupt_and_check(case, session):
    """Ctrl+C in the launcher's terminal, as a player ends it: the launcher says "Exiting...", ends
    with status 0 and removes its lock, and no engine is left running."""
    start = session.output.count()
    session.interrupt()
    status = session.wait_exit(20)
    case.check("Ctrl+C: the launcher ends with status 0", status == 0, f"status {status}")
    case.check("Ctrl+C: the launcher prints Exiting...",
               session.output.wait_for(contains("Exiting..."), start, 2) is not None)
    # An engine that is ending may still be listed for a moment after the launcher has gone.
    wait_until(lambda: not session.engines(), 2)
    left = session.engines()
    case.check("Ctrl+C: no engine left running", not left, f"engine processes {left}")
    locks = [name for name in os.listdir(session.game.tmp) if name.startswith("q3a_launcher.lock")]
    case.check("Ctrl+C: the lock file is removed", not locks, f"left: {locks}")


def press_music_keys(case, session, window, where, keys=KEYS):
    first = session.output.count()
    for key, line, effect in keys:
        start = session.output.count()
        window.key(key)
        echoed = session.output.wait_for(equals("[GAME] " + line), start, 10)
        acted = effect is None or session.output.wait_for(effect, start, 10) is not None
        case.check(f"{where}: the {key} key ({line}) works", echoed is not None and acted,
                   "key line never seen" if echoed is None else "no effect")
    # A refusal is typed into the game's console, which reads it slowly: give it time to show.
    case.expect_absent(session, f"{where}: no music key is refused", contains(REFUSED), first, 3.0)


def set_arena(case, session, window, arena):
    """Names the arena of the next map in the game's console, as the arena mod does, and waits
    until the game has run it."""
    start = session.output.count()
    command = f'\\set arena0 "{arena}"'
    window.console(command)
    case.expect(session, f"the game's console takes {command}", equals("[GAME] ]" + command), start,
                10)


def case_menus_then_typed_map(case):
    """Started in the menus; then the player types a map into the launcher's terminal, which is
    the engine's console."""
    rig = case.rig
    session = case.launch(rig.game("The Bunker"), ["--debug", "+set", "fs_game", "arena"])
    case.expect(session, "the mod is detected in the menus", equals(MOD_ACTIVE), 0, 30)
    playing = case.expect(session, "music plays in the menus", starts(PLAYING), 0, ANSWER_TIMEOUT)
    volume = case.expect(session, "the game's music volume is applied", equals(VOLUME_APPLIED), 0,
                         ANSWER_TIMEOUT)
    case.check("the first track starts at the game's volume",
               playing is not None and volume is not None and volume < playing,
               "the first track started before the volume answer was applied")
    start = session.output.count()
    session.type("\\map oa_dm1\n")
    load = case.expect(session, "the map typed into the launcher's terminal loads",
                       starts(MAP_LOADED), start, MAP_LOAD_TIMEOUT)
    case.expect(session, "the typed map is classified as an arena", equals(ARENA_MAP), load,
                ANSWER_TIMEOUT)
    case.time_classification("map typed after the menus", session, load)
    interrupt_and_check(case, session)


def count_typed_lines(case, session, game):
    """What the player's screen showed of the launcher on the first arena at a normal frame rate:
    the game's console log holds every line the launcher typed, as ioquake3 echoes it ("tty]" and
    the line), and every setting's answer. Each moment is one line: the mod's question (asked
    again, the same line, when the engine loads its interface a second time for the map), the
    volume's, the arena's, the keys, and the title; four answers."""
    log = os.path.join(game.home, "arena", "qconsole.log")
    # The title is typed last: once the game has printed it, the first arena's lines are all in.
    title = case.expect(session, "the first track's title is shown in the game",
                        starts("[GAME] Playing: "), 0, ANSWER_TIMEOUT)
    if title is None:
        return
    def read_log():
        with open(log, errors="replace") as f:
            return [line.rstrip("\n") for line in f]
    # The game writes its log right after its terminal.
    lines = wait_until(lambda: (lambda got: got if any(l.startswith("Playing: ") for l in got) else None)(read_log()), 5) or read_log()
    typed = [line for line in lines if line.startswith("tty]") and len(line) > 4]
    answers = [line for line in lines if re.match(r'^"[A-Za-z0-9_]+" is:"', line)]
    # The keys' bindings go in pieces where the game would take more than half a second over
    # them (at most four lines): they are one moment all the same.
    binds = [line for line in typed if "bind" in line]
    moments = list(dict.fromkeys(line for line in typed if "bind" not in line)) + binds[:1]
    case.check("the game's console log of the first arena holds at most five moments' lines",
               len(moments) <= 5, " | ".join(typed))
    case.check("the keys are bound in one to four typed lines of whole bindings",
               1 <= len(binds) <= 4 and all(
                   all(re.fullmatch(r"bind \S echo \]\\\w+", command)
                       for command in line[5:].split(";"))
                   for line in binds), " | ".join(typed))
    case.check("the title goes in one typed line",
               sum(1 for line in typed if "Playing: " in line) == 1, " | ".join(typed))
    interface_loads = sum(1 for _, text in session.output.since(0) if text == INTERFACE_LOADED)
    case.check("the mod is asked once for each load of the interface",
               1 <= sum(1 for line in typed if "fs_game" in line) <= interface_loads,
               " | ".join(typed))
    case.check("every typed line is printable ASCII within the console's 255 characters",
               all(len(line) - 4 <= 255 and all(" " <= c <= "~" for c in line) for line in typed),
               " | ".join(typed))
    case.check("the game's console log of the first arena holds four setting answers",
               len(answers) == 4, " | ".join(answers))
    print("        typed: " + " | ".join(typed), flush=True)


def case_command_line_map(case):
    """+map on the command line, the four keys on that map, a second map in the same session and
    the same arena loaded again. The game keeps its console log: the first arena's typed lines are
    counted in it."""
    rig = case.rig
    game = rig.game("The Bunker")
    session = case.launch(game, ["--debug", "+set", "fs_game", "arena", "+set", "logfile", "2",
                                 "+map", "oa_dm1"])
    load = case.expect(session, "the map named with +map loads", starts(MAP_LOADED), 0, 60)
    case.expect(session, "the map named with +map is classified as an arena", equals(ARENA_MAP),
                load, ANSWER_TIMEOUT)
    case.time_classification("+map oa_dm1", session, load)
    case.expect(session, "the game's music volume is applied", equals(VOLUME_APPLIED), 0,
                ANSWER_TIMEOUT)
    binds = case.expect(session, "the launcher binds the music keys",
                        lambda t: t.startswith("[GAME]") and "bind" in t and "]\\pausetrack" in t,
                        0, 30)
    window = rig.window(session)
    passed_on = session.engine_arguments()
    case.check("the launcher's own --debug is not passed to the game", "--debug" not in passed_on,
               " ".join(passed_on))
    if binds is not None:
        press_music_keys(case, session, window, "first map")

    start = session.output.count()
    window.console('\\set arena0 "Theatre of Pain"; map oa_dm2', leaves_map=True)
    load = case.expect(session, "a second map typed in the same session loads", starts(MAP_LOADED),
                       start, MAP_LOAD_TIMEOUT)
    classified = case.expect(session, "the second map is classified as an arena",
                             equals(ARENA_MAP), load, ANSWER_TIMEOUT)
    case.time_classification("second map oa_dm2", session, load)
    case.expect(session, "a new track starts on the second map", starts(PLAYING), classified, 5)

    start = session.output.count()
    window.console("\\map oa_dm2", leaves_map=True)
    load = case.expect(session, "the same arena loads again", starts(MAP_LOADED), start,
                       MAP_LOAD_TIMEOUT)
    answer = case.expect(session, "the launcher asks for its arena again",
                         starts('[GAME] "arena0" is:"Theatre of Pain'), load, ANSWER_TIMEOUT)
    if answer is not None:
        press_music_keys(case, session, window, "the same arena loaded again", KEYS[:1])
    interrupt_and_check(case, session)


def case_first_arena_lines(case):
    """+map on the command line at a normal frame rate (250 frames a second): the lines the
    launcher typed on the first arena, in the game's console log."""
    rig = case.rig
    game = rig.game("The Bunker")
    session = case.launch(game, ["--debug", "+set", "fs_game", "arena", "+set", "logfile", "2",
                                 "+set", "com_maxfps", str(NORMAL_FPS), "+map", "oa_dm1"])
    load = case.expect(session, "the map named with +map loads", starts(MAP_LOADED), 0, 60)
    case.expect(session, "the map named with +map is classified as an arena", equals(ARENA_MAP),
                load, ANSWER_TIMEOUT)
    count_typed_lines(case, session, game)
    interrupt_and_check(case, session)


def case_titles_in_ascii(case):
    """A playlist of "Caf\u00e9.ogg" and "x;echo INJECTED;quit;.ogg": the engine's console flushes
    its input at any byte over 0x7F, so the first title is typed as "Cafe", and the second's ";"
    stays inside its quotes. Both titles are shown, nothing is injected, and Ctrl+C ends the game
    through its "quit": no ioq3.pid is left."""
    rig = case.rig
    music = os.path.join(rig.root, "music-titles")
    os.makedirs(music, exist_ok=True)
    source = os.path.join(rig.music, "Arena Anthem.ogg")
    for name in ("Caf\u00e9.ogg", "x;echo INJECTED;quit;.ogg"):
        shutil.copy(source, os.path.join(music, name))
    game = GameFolder(rig.root, music, "The Bunker")
    session = case.launch(game, ["--debug", "+set", "fs_game", "arena"])
    titles = ("[GAME] Playing: Cafe", "[GAME] Playing: x;echo INJECTED;quit;")
    first = case.expect(session, "a title is shown", lambda t: t in titles, 0, 60)
    if first is not None:
        start = session.output.count()
        session.type("\\echo ]\\nexttrack\n")
        case.expect(session, "the other title is shown",
                    lambda t: t in titles and t != session.output.line(first)[1], start,
                    ANSWER_TIMEOUT)
    case.expect_absent(session, "nothing in a title runs in the game",
                       lambda t: t == "[GAME] INJECTED" or t.startswith("[GAME] ]") and "quit" in t,
                       0, 2.0)
    case.check("the launcher names the file as it is named",
               session.output.find(starts("[DEBUG] Playing: Caf\u00e9 at volume"), 0) is not None)
    interrupt_and_check(case, session)
    pid_files = [os.path.join(folder, name) for folder, _, names in os.walk(game.home)
                 for name in names if name == "ioq3.pid"]
    case.check("Ctrl+C ends the game through its quit: no ioq3.pid is left", not pid_files,
               f"{pid_files}")


def case_dedicated_server(case):
    """+connect to a dedicated server on loopback; the server changes maps: a map that is not an
    arena but is in the override list, a blacklisted arena loaded twice; then a disconnect back to
    the menus."""
    rig = case.rig
    game = rig.game("The Bunker", ra3_maps=["OA_DM3"], blacklist=["black widow"])
    server = rig.server(case.name, game, "oa_dm1")
    ready = server.output.wait_for(contains("AAS initialized"), 0, 60)
    case.check(f"the dedicated server runs on 127.0.0.1:{server.port}", ready is not None)
    session = case.launch(game, ["--debug", "+set", "fs_game", "arena",
                                 "+connect", f"127.0.0.1:{server.port}"])
    load = case.expect(session, "the server's map loads after +connect", starts(MAP_LOADED), 0, 60)
    case.expect(session, "the server's map is classified as an arena", equals(ARENA_MAP), load,
                ANSWER_TIMEOUT)
    case.time_classification("+connect, oa_dm1", session, load)
    window = rig.window(session)

    set_arena(case, session, window, "Arena Number 1")
    start = session.output.count()
    server.command("map oa_dm3")
    load = case.expect(session, "the server's next map loads", starts(MAP_LOADED), start,
                       MAP_LOAD_TIMEOUT)
    case.expect(session, 'a map answering "Arena Number 1" is checked for an override',
                equals(NOT_ARENA_MAP), load, ANSWER_TIMEOUT)
    case.time_classification("override oa_dm3", session, load)
    case.expect(session, "the override list is found through serverstatus",
                equals("[DEBUG] Found override for: oa_dm3. Advancing track."), load,
                ANSWER_TIMEOUT)

    set_arena(case, session, window, "Black Widow Arena")
    start = session.output.count()
    server.command("map oa_dm4")
    load = case.expect(session, "a blacklisted arena loads", starts(MAP_LOADED), start,
                       MAP_LOAD_TIMEOUT)
    blacklisted = case.expect(session, "the blacklisted arena stops the music",
                              equals(BLACKLISTED), load, ANSWER_TIMEOUT)
    case.time_classification("blacklisted oa_dm4", session, load)
    start = session.output.count()
    server.command("map oa_dm4")
    load = case.expect(session, "the blacklisted arena loads a second time", starts(MAP_LOADED),
                       start, MAP_LOAD_TIMEOUT)
    answer = case.expect(session, "the launcher asks for its arena again",
                         starts('[GAME] "arena0" is:"Black Widow Arena'), load, ANSWER_TIMEOUT)
    if answer is not None:
        start = session.output.count()
        window.key("bracketright")
        case.expect(session, "a music key on the blacklisted arena is refused", contains(REFUSED),
                    start, 10)
    case.expect_absent(session, "the music stays off on the blacklisted arena, loaded twice",
                       starts(PLAYING), blacklisted, 2.0)

    start = session.output.count()
    window.console("\\disconnect", leaves_map=True)
    menus = case.expect(session, "a disconnect returns to the menus", equals(INTERFACE_LOADED),
                        start, 30)
    case.expect(session, "the music resumes in the menus", starts(PLAYING), menus, ANSWER_TIMEOUT)
    interrupt_and_check(case, session)
    server.close()
    case.check("the dedicated server is stopped", not server.running())


def case_twenty_ctrl_c_ends(case):
    """Twenty sessions in a row in one game folder, each in a map and ended with Ctrl+C: the
    launcher types "quit", so the engine ends as a player ends it, within 3 s, and removes its
    ioq3.pid (a killed engine leaves it, and its next start stops at an "Abnormal Exit" dialog)."""
    rig = case.rig
    game = rig.game("The Bunker")
    for run in range(1, ENDS_IN_A_ROW + 1):
        session = case.launch(game, ["--debug", "+set", "fs_game", "arena", "+map", "oa_dm1"])
        load = session.output.wait_for(starts(MAP_LOADED), 0, 60)
        if not case.check(f"run {run}: the map loads", load is not None):
            break
        began = time.monotonic()
        session.interrupt()
        status = session.wait_exit(20)
        took = time.monotonic() - began
        wait_until(lambda: not session.engines(), 2)
        pid_files = [os.path.join(folder, name) for folder, _, names in os.walk(game.home)
                     for name in names if name == "ioq3.pid"]
        print(f"        run {run}: ended in {took:.2f} s", flush=True)
        ok = case.check(f"run {run}: Ctrl+C ends with status 0 within {END_WITHIN:g} s, no engine "
                        "left and no ioq3.pid", status == 0 and took <= END_WITHIN
                        and not session.engines() and not pid_files,
                        f"status {status}, {took:.2f} s, engines {session.engines()}, {pid_files}")
        rig.end_processes()
        if not ok:
            break


def classification_times(cases):
    """The goal at 20 frames a second: each map classified within 2 s of its load line, so that
    the music follows a map change at once although the engine reads its console slowly."""
    case = Case("classified_within_2s", None)
    for other in cases:
        for label, session, load in other.timed_loads:
            loaded_at = session.output.line(load)[0]
            nxt = session.output.find(starts(MAP_LOADED), load + 1)
            found = session.output.find(lambda t: t.startswith(CLASSIFIED), load + 1)
            if found is None or (nxt is not None and found > nxt):
                case.check(f"{other.name}, {label}: classified", False, "never classified")
                continue
            delay = session.output.line(found)[0] - loaded_at
            print(f"        {other.name}, {label}: {delay:.2f} s", flush=True)
            case.check(f"{other.name}, {label}: classified within {CLASSIFY_WITHIN:g} s",
                       delay <= CLASSIFY_WITHIN, f"{delay:.2f} s")
    if not case.checks:
        case.check("some map load was measured", False, "no map load to measure")
    return case


def show_transcript(case):
    """The launcher's lines of a failed case that tell what happened."""
    interesting = ("[DEBUG]", "Exiting", MAP_LOADED, INTERFACE_LOADED, "[GAME] ]\\", '"arena0" is:',
                   '"fs_game" is:', "s_musicvolume\" is:", REFUSED, "mapname")
    for session in case.sessions:
        print(f"    --- {' '.join(session.arguments[1:])}")
        for at, text in session.output.since(0):
            if any(part in text for part in interesting) or not text.startswith("[GAME]"):
                print(f"    {at:7.3f} {text[:160]}")


CASES = {
    "menus_then_typed_map": case_menus_then_typed_map,
    "command_line_map": case_command_line_map,
    "first_arena_lines": case_first_arena_lines,
    "titles_in_ascii": case_titles_in_ascii,
    "dedicated_server": case_dedicated_server,
    "twenty_ctrl_c_ends": case_twenty_ctrl_c_ends,
}


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    launcher, demo_music, log_folder = (os.path.abspath(a) for a in sys.argv[1:4])
    chosen = sys.argv[4:] or list(CASES)
    os.makedirs(log_folder, exist_ok=True)
    for name in os.listdir(log_folder):
        os.remove(os.path.join(log_folder, name))

    # A terminating signal ends the run through the clean-up below.
    def stop(signum, _frame):
        raise SystemExit(128 + signum)
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, stop)

    began = time.monotonic()
    rig = Rig(launcher, demo_music, log_folder)
    cases = []
    try:
        for name in chosen:
            print(f"== {name}", flush=True)
            case_began = time.monotonic()
            case = Case(name, rig)
            try:
                CASES[name](case)
            except Failure as e:
                case.check("the case ran to its end", False, str(e))
            except Exception:  # a fault of this script: reported, and the other cases still run
                case.check("the case ran to its end", False, traceback.format_exc())
            finally:
                rig.end_processes()
            print(f"   ({time.monotonic() - case_began:.0f} s)", flush=True)
            cases.append(case)
        # Measured wherever a chosen case loaded a map for it.
        if any(case.timed_loads for case in cases):
            print("== classified_within_2s", flush=True)
            cases.append(classification_times(cases))
    finally:
        rig.close()

    print("== transcripts of failed cases (full logs in " + log_folder + ")")
    for case in cases:
        if not case.passed() and case.sessions:
            print(f"  {case.name}:")
            show_transcript(case)
    print("== summary")
    for case in cases:
        failed = sum(1 for _, ok in case.checks if not ok)
        print(f"  {'PASS' if failed == 0 else 'FAIL'}  {case.name}"
              + (f"  ({failed} of {len(case.checks)} checks failed)" if failed else ""))
    print(f"  total {time.monotonic() - began:.0f} s")
    return 0 if all(case.passed() for case in cases) else 1


if __name__ == "__main__":
    sys.exit(main())
