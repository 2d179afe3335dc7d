#!/usr/bin/env python3
"""Checks that src/ depends only downward: no module includes a header of a
higher layer or of a higher folder, and no modules include each other in a
circle. Calls upward go through hook tables, which the lower module declares
and the higher defines.

Usage: tools/check_layers.py [SRC_DIR]   (exit status 1 on a fault)
"""
import os
import re
import sys

# Bottom first. A module is a .h/.cpp pair under src/.
LAYERS = [
    # The SDL 1.2 calls served on SDL2 for the web build: below everything, as
    # the libraries they stand in for.
    ("SDL 1.2 on SDL2", ["platform/web/sdl12", "platform/web/sdl12_internal", "platform/web/sdl12_video",
                         "platform/web/sdl12_media", "platform/web/sdl12_keys", "platform/web/web_storage", "platform/web/libc_rand",
                         "platform/web/include/SDL", "platform/web/include/SDL_ttf",
                         "platform/web/include/SDL_image", "platform/web/include/SDL_mixer",
                         "platform/web/include/SDL_framerate", "platform/web/include/SDL_gfxPrimitives"]),
    ("rules core", ["core/modes", "core/rules", "core/coach", "core/computers", "core/expert", "core/review", "core/selfplay", "core/checkvalue", "core/replaycodec"]),
    # The online protocol over the core, shared by the server and the game.
    ("protocol", ["protocol/events", "protocol/boards", "protocol/witness"]),
    ("platform", ["platform/buttons", "platform/buildinfo", "platform/paths", "platform/desktop",
                  "platform/keymap", "platform/gamepad", "platform/platform", "platform/net",
                  "platform/web/web_net"]),
    ("assets, audio, settings, controls", ["app/settings", "app/assets", "app/controls"]),
    ("save file and replay files", ["app/savefile", "app/replayfile", "app/controlsfile"]),
    ("drawing toolkit and dialogs", ["ui/pages", "ui/draw", "ui/dialogs", "ui/pagekit", "ui/picker"]),
    ("engine", ["engine/gamestate", "engine/render", "engine/playinput", "engine/shot",
                "engine/scoring", "engine/replay"]),
    ("modes", ["modes/computer", "modes/modes", "modes/results", "modes/challenges",
               "modes/tutorial", "modes/watch", "modes/review"]),
    # The online client: the server's words, the player's state there, the
    # pages and the live game. Only the menus and start-up reach it.
    ("online client", ["online/answers", "online/state", "online/games", "online/rebuild", "online/live",
                       "online/livegame", "online/liveplay", "online/gamepages", "online/daily", "online/boards",
                       "online/pages", "online/onlinepage", "online/serverpage", "online/playnow"]),
    ("menus and screens", ["ui/menus", "ui/menuloop", "ui/screens", "ui/controlspage"]),
    ("main flow", ["app/startup", "app/launch", "app/main"]),
    # The online server: a program of its own on the rules core; it runs the
    # game only as a child process, to verify replays.
    ("server", ["server/sandbox", "server/verify", "server/db", "server/witness", "server/glicko", "server/ratings", "server/playnow", "server/context", "server/games",
                "server/rated", "server/rematch", "server/app", "server/net", "server/main"]),
]

# The folders, bottom first; core, the rules as a library, is the ground floor
# and reaches nowhere. Only the layout forces a lower folder to reach up:
# start-up wires everything together, and the menus start the games.
FOLDERS = ["core", "protocol", "platform", "app", "ui", "engine", "modes", "online", "server"]
REACHES_UP = {
    "app/startup": {"ui", "engine", "modes", "online"},
    "app/launch": {"online"},
    "ui/menus": {"modes", "online"},
    "ui/menuloop": {"modes", "online"},
    "ui/screens": {"modes"},
}

# The rules core thinks about boards for the view, the coach and the computer
# players: plain values only, so no library, no I/O and no heap. The replay
# codec beside it holds lists, so it may allocate, but keeps to the rest.
PURE = ["core/modes", "core/rules", "core/coach", "core/computers", "core/expert", "core/selfplay", "core/checkvalue"]
PURE_HEADERS = {"cstdint", "cstddef", "cstring", "initializer_list"}
CORE_HEADERS = PURE_HEADERS | {"vector", "cstdarg", "cstdio"}
IMPURE = re.compile(r'\b(new|delete|malloc|calloc|realloc|fopen|printf|rand|static\s+(?!const))\b')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)
# A function or variable declared extern inside a .cpp reaches past the headers.
LOCAL_EXTERN = re.compile(r'^\s*extern\s+(?!"C")', re.M)


def reaches_up(module, header):
    """Whether module includes header from a higher folder without leave."""
    mine, theirs = module.split("/")[0], header.split("/")[0]
    if mine not in FOLDERS or theirs not in FOLDERS:
        return False
    if FOLDERS.index(theirs) <= FOLDERS.index(mine):
        return False
    allowed = REACHES_UP.get(module, set())
    return theirs not in allowed and header not in allowed


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    layer_of = {m: i for i, (_, mods) in enumerate(LAYERS) for m in mods}
    found = set()
    for root, _, files in os.walk(src):
        for f in files:
            if f.endswith((".h", ".cpp")):
                found.add(os.path.relpath(os.path.join(root, f), src).rsplit(".", 1)[0])
    faults = []
    for m in sorted(found - set(layer_of)):
        faults.append(f"{m}: in no layer (add it to LAYERS)")
    deps = {m: set() for m in found}
    for m in sorted(found):
        for ext in (".h", ".cpp"):
            path = os.path.join(src, m + ext)
            if not os.path.exists(path):
                continue
            text = open(path, encoding="utf-8").read()
            if m.startswith("core/") and m not in PURE:
                for inc in SYSTEM_INCLUDE.findall(text):
                    if inc not in CORE_HEADERS:
                        faults.append(f"{m}{ext}: includes <{inc}>, the core stays plain")
                code = re.sub(r'//[^\n]*', '', text)
                if re.search(r'\b(fopen|fread|fwrite|open|read|write|rand|static\s+(?!const))\s*\(', code) or \
                        re.search(r'^\s*extern\s', code, re.M):
                    faults.append(f"{m}{ext}: global state or I/O in the core")
            if m.startswith("server/"):
                for inc in INCLUDE.findall(text):
                    if inc.split("/")[0] not in ("core", "protocol", "server"):
                        faults.append(f"{m}{ext} includes {inc}.h: the server stands on the rules core and the protocol alone")
            if m.startswith("protocol/"):
                for inc in INCLUDE.findall(text):
                    if inc.split("/")[0] not in ("core", "protocol"):
                        faults.append(f"{m}{ext} includes {inc}.h: the protocol stands on the rules core alone")
                for inc in SYSTEM_INCLUDE.findall(text):
                    if inc.startswith(("SDL", "boost", "sys/", "netinet", "arpa")):
                        faults.append(f"{m}{ext}: includes <{inc}>, the protocol has no SDL and no sockets")
            if m.startswith("core/"):
                for inc in INCLUDE.findall(text):
                    if not inc.startswith("core/"):
                        faults.append(f"{m}{ext} includes {inc}.h: the core includes nothing of the rest of src/")
            if m in PURE:
                for inc in SYSTEM_INCLUDE.findall(text):
                    if inc not in PURE_HEADERS:
                        faults.append(f"{m}{ext}: includes <{inc}>, the core stays plain")
                code = re.sub(r'//[^\n]*', '', text)
                if IMPURE.search(code) or re.search(r'^\s*extern\s', code, re.M):
                    faults.append(f"{m}{ext}: global state, heap or I/O in the core")
            if ext == ".cpp" and LOCAL_EXTERN.search(text):
                faults.append(f"{m}{ext}: extern declaration outside a header")
            for inc in INCLUDE.findall(text):
                if inc == m:
                    continue
                deps[m].add(inc)
                if m in layer_of and inc in layer_of and layer_of[inc] > layer_of[m]:
                    faults.append(f"{m}{ext} includes {inc}.h of a higher layer "
                                  f"({LAYERS[layer_of[inc]][0]} above {LAYERS[layer_of[m]][0]})")
                if reaches_up(m, inc):
                    faults.append(f"{m}{ext} includes {inc}.h of a higher folder "
                                  f"({inc.split('/')[0]}/ above {m.split('/')[0]}/)")
    # Circles, by depth-first search over the module graph.
    state = {}
    stack = []

    def visit(m):
        state[m] = 1
        stack.append(m)
        for d in sorted(deps.get(m, ())):
            if state.get(d) == 1:
                faults.append("circle: " + " -> ".join(stack[stack.index(d):] + [d]))
            elif d in deps and d not in state:
                visit(d)
        stack.pop()
        state[m] = 2

    for m in sorted(deps):
        if m not in state:
            visit(m)
    for f in faults:
        print(f, file=sys.stderr)
    print(f"layers: {len(found)} modules, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
