#!/usr/bin/env python3
"""The Windows launcher with the real Windows ioquake3 under wine, started as a player starts it:
`q3a-launcher.exe +set fs_game arena +map oa_dm1`, in a game folder where qgame.dll is ioquake3.exe
with the OpenArena data. That engine reads nothing from its standard input, so everything the
launcher learns comes from its console log, its q3config.cfg and its server's status reply.

usage: windows_case.py LAUNCHER_EXE ENGINE_FOLDER DEMO_MUSIC WORK_FOLDER

Checked from the launcher's --debug output: the mod is followed, the first track starts at the
game's own music volume (0.4, set in q3config.cfg and printed by the start config), a map whose server does not publish its arena
counts as an arena, ] pressed in the game's window starts a new track and shows its title there, a
blacklisted arena whose server publishes "arena0" stops the music, and the end of the game ends the
launcher with status 0 and its lock gone. The time from "Com_TouchMemory" in the log to the new
track is printed. Prints one PASS/FAIL line per check and exits non-zero if one failed.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

from engine_rig import OutputLog, VirtualDisplay, contains, starts, wait_until

WINE = "/usr/lib/wine/wine64"
BASE_DATA = "/usr/share/games/openarena/baseoa"
ENGINE_SETTINGS = ["+set", "com_basegame", "baseoa", "+set", "cl_renderer", "opengl1", "+set", "r_mode", "3",
                   "+set", "r_fullscreen", "0", "+set", "com_maxfps", "30"]
MAP_LOADED = "[GAME] Com_TouchMemory:"
PLAYING = "[DEBUG] Playing: "


class Checks:
    def __init__(self):
        self.results = []

    def check(self, what, ok, detail=""):
        self.results.append(bool(ok))
        suffix = f"  [{detail}]" if detail and not ok else ""
        print(f"  {'PASS' if ok else 'FAIL'}  {what}{suffix}", flush=True)
        return bool(ok)


def make_game(root, engine, music_source):
    """A game folder as a Windows player of the mod has it."""
    game = os.path.join(root, "game")
    os.makedirs(os.path.join(game, "baseoa"))
    shutil.copy(os.path.join(engine, "ioquake3.exe"), os.path.join(game, "qgame.dll"))
    for name in ("renderer_opengl1.dll", "SDL2.dll"):
        shutil.copy(os.path.join(engine, name), game)
    for package in glob.glob(os.path.join(BASE_DATA, "*.pk3")):
        os.symlink(package, os.path.join(game, "baseoa", os.path.basename(package)))
    shutil.copy(os.path.join(engine, "zzz-ioq3-qvms.pk3"), os.path.join(game, "baseoa"))
    music = os.path.join(game, "arena", "music")
    os.makedirs(music)
    tracks = sorted(name for name in os.listdir(music_source) if name.endswith(".ogg"))
    for name in tracks:
        shutil.copy(os.path.join(music_source, name), music)
    write(os.path.join(music, "playlist.txt"), "".join(name + "\n" for name in tracks))
    write(os.path.join(music, "ra3_maps.txt"), "")
    write(os.path.join(music, "arena0_bl.txt"), "blocked arena\n")
    # The player's own keys: F5 makes the server publish an arena name and loads the next map, F6
    # ends the game.
    write(os.path.join(game, "arena", "test-keys.cfg"),
          'bind F5 "exec test-blocked.cfg"\nbind F6 quit\n')
    write(os.path.join(game, "arena", "test-blocked.cfg"), 'sets arena0 "Blocked Arena"\nmap aggressor\n')
    return game


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def engine_window(env):
    def found():
        result = subprocess.run(["xdotool", "search", "--name", "^ioquake3$"], env=env, capture_output=True,
                                text=True)
        return result.stdout.split()[-1] if result.stdout.split() else None
    return wait_until(found, 60, 0.5)


def press(env, window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, capture_output=True, timeout=20)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=env, capture_output=True, timeout=20)


def run(launcher, engine, demo_music, work):
    checks = Checks()
    os.makedirs(work, exist_ok=True)
    root = tempfile.mkdtemp(prefix="q3a-windows-engine.", dir=work)
    music = os.path.join(root, "music")
    os.makedirs(music)
    for title in ("Arena Anthem", "Final Frag", "Railgun Blues"):
        subprocess.run([demo_music, os.path.join(music, title + ".ogg"), "300"], check=True)
    game = make_game(root, engine, music)
    locks = os.path.join(root, "tmp")
    os.makedirs(locks)

    display = VirtualDisplay()
    launcher_process = None
    home = None
    try:
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "wine"), WINEDEBUG="-all", DISPLAY=display.name,
                   SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1", LP_NUM_THREADS="2", TMPDIR=locks)
        subprocess.run([WINE, "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=120)
        users = [u for u in glob.glob(os.path.join(env["WINEPREFIX"], "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        home = os.path.join(users[0], "AppData", "Roaming", "Quake3", "arena")
        os.makedirs(home, exist_ok=True)
        # A killed engine of an earlier run leaves this, and the next start would wait in a dialog.
        if os.path.exists(os.path.join(home, "ioq3.pid")):
            os.remove(os.path.join(home, "ioq3.pid"))
        write(os.path.join(home, "q3config.cfg"), 'seta s_musicvolume "0.4"\n')

        arguments = [WINE, launcher, *ENGINE_SETTINGS, "+set", "fs_game", "arena", "+exec", "test-keys.cfg",
                     "+map", "oa_dm1", "--debug"]
        transcript = open(os.path.join(work, "windows_engine.log"), "w")
        transcript.write("$ " + " ".join(arguments) + "\n")
        launcher_process = subprocess.Popen(arguments, cwd=game, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = OutputLog(launcher_process.stdout.fileno(), transcript)

        def expect(what, predicate, start=0, timeout=60):
            index = output.wait_for(predicate, start, timeout) if start is not None else None
            checks.check(what, index is not None, "never seen")
            return index

        mod = expect("the mod is followed",
                     starts("[DEBUG] Active mod is Rocket Arena 3 - enabling music playback"))
        expect("the game's volume (0.4 in its q3config.cfg) is read",
               starts("[DEBUG] Set music volume to 0.4 by game client."), mod)
        loaded = expect("the map load is seen in the log", starts(MAP_LOADED), mod)
        expect("the server publishes no arena names, and that is said",
               starts("[DEBUG] The server does not publish its arena names"), loaded)
        arena = expect("the map counts as an arena", starts("[DEBUG] RA3 map detected. Advancing track."), loaded)
        first = expect("a track starts at the game's volume",
                       lambda t: t.startswith(PLAYING) and t.endswith(" at volume 0.4"), mod)
        new_track = output.wait_for(starts(PLAYING), loaded, 10) if loaded is not None else None
        if new_track is not None:
            print(f"        Com_TouchMemory in the log to the new track: "
                  f"{output.line(new_track)[0] - output.line(loaded)[0]:.2f} s", flush=True)

        window = engine_window(env)
        checks.check("the game's window is there", window)
        # The map's first frames: the game greets the player in them ("UnnamedPlayer^7 entered the
        # game"), and from then on its window takes the keys.
        entered = expect("the map's first frames are shown",
                         lambda t: t.startswith("[GAME] ") and t.endswith(" entered the game"), loaded, 30)
        if window and arena is not None and entered is not None:
            # The next key's own file names, before the press, the track the press will start.
            next_file = os.path.join(game, "arena", "q3a-launcher-next.cfg")
            named = wait_until(lambda: os.path.exists(next_file) and 'echo "Playing: ' in open(next_file).read(), 10)
            predicted = (open(next_file).read().split('echo "Playing: ')[1].split('"\n')[0] if named else None)
            checks.check("before the press, the next key's file names a track", predicted)
            before = output.count()
            press(env, window, "bracketright")
            expect("] pressed in the game is seen in the log", starts("[GAME] ]\\nexttrack"), before, 30)
            nxt = expect("] starts a new track", starts(PLAYING), before, 30)
            title = output.line(nxt)[1][len(PLAYING):].split(" at volume")[0] if nxt is not None else None
            checks.check("the track started is the one the key's file named", title and title == predicted,
                         f"started {title!r}, named {predicted!r}")
            shown = expect("the game shows a title at the press", starts("[GAME] Playing: "), before, 30)
            shown_title = output.line(shown)[1][len("[GAME] Playing: "):] if shown is not None else None
            checks.check("the title the press shows is the one of the track it started", shown_title == title,
                         f"shown {shown_title!r}, started {title!r}")

            before = output.count()
            press(env, window, "F5")
            expect("the next map's server publishes its arena, which is blacklisted: the music stops",
                   starts("[DEBUG] RA3 Arena found on blacklist - disabling music."), before, 60)

            press(env, window, "F6")
        status = wait_until(lambda: launcher_process.poll() is not None, 60)
        checks.check("the end of the game ends the launcher with status 0", status and launcher_process.returncode == 0,
                     f"status {launcher_process.poll()}")
        checks.check("the launcher's lock is gone", not glob.glob(os.path.join(locks, "q3a_launcher.lock_*")))
        checks.check("the engine ended cleanly (no ioq3.pid left)", not os.path.exists(os.path.join(home, "ioq3.pid")))
        checks.check("the log setting stayed out of the player's config",
                     "logfile" not in open(os.path.join(home, "q3config.cfg")).read())
        output.thread.join(10)
    finally:
        if launcher_process is not None and launcher_process.poll() is None:
            launcher_process.kill()
            launcher_process.wait()
        # Whatever is left of the engine under this wine folder, and the folder's wine server.
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(work, "wine")),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if home and os.path.exists(os.path.join(home, "ioq3.pid")):
            os.remove(os.path.join(home, "ioq3.pid"))
        display.close()
        if not os.environ.get("KEEP"):
            shutil.rmtree(root, ignore_errors=True)
    failed = checks.results.count(False)
    print(f"  windows_engine: {len(checks.results) - failed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 and checks.results else 1


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    return run(*(os.path.abspath(a) for a in sys.argv[1:5]))


if __name__ == "__main__":
    sys.exit(main())
