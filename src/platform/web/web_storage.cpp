// The web page's file system: the save folder lives on IndexedDB. The page
// preloads the data into /data and starts the game with --data /data; the
// working folder moves off / so that this does not read as the handheld's
// layout, and XDG_DATA_HOME puts the save in /save/troka. Every file the game
// renames into /save (it writes a temporary file, then renames), writes there
// in place or removes is followed by a sync to IndexedDB: the save, its
// backup, the replays, controls.cfg and online.cfg alike. A browser that refuses the storage still plays; the
// page is told, and nothing is kept.
#include "sdl12_internal.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>
#include <cstdlib>
#include <unistd.h>

namespace {

EM_JS(int, inPage, (), { return typeof document === 'object' ? 1 : 0; });

// Before main: the game's location rule runs before any SDL call. Only in a
// page: under node (the screenshot tool) the real file system is left alone.
struct WebFolders {
    WebFolders() {
        if (!inPage()) return;
        setenv("XDG_DATA_HOME", "/save", 0);
        if (chdir("/home/web_user") != 0) (void)!chdir("/tmp");
    }
} webFolders;

EM_JS(void, mountSaveFolder, (), {
    var state = Module.trokaSave = {loading: true, refused: false, busy: false, again: false};
    function refused(why) {
        if (state.refused) return;
        state.refused = true;
        state.loading = false;
        if (Module.trokaStorageRefused) Module.trokaStorageRefused(String(why));
    }
    function sync() {
        if (state.refused || state.loading) return;
        if (state.busy) {
            state.again = true;
            return;
        }
        state.busy = true;
        FS.syncfs(false, function(err) {
            state.busy = false;
            if (err) refused(err);
            if (state.again) {
                state.again = false;
                sync();
            }
        });
    }
    try {
        FS.mkdir('/save');
    } catch (e) {
    }
    var idbfs = typeof IDBFS !== 'undefined' ? IDBFS : (FS.filesystems || {}).IDBFS;
    try {
        if (!idbfs || typeof indexedDB === 'undefined') throw new Error('no IndexedDB');
        FS.mount(idbfs, {}, '/save');
    } catch (e) {
        refused(e);
        return;
    }
    function inSave(path) { return String(path).indexOf('/save/') === 0; }
    var rename = FS.rename;
    FS.rename = function(from, to) {
        var r = rename.apply(FS, arguments);
        if (inSave(to)) sync();
        return r;
    };
    // A file written in place or removed (online.cfg when the name is given
    // up) is kept as well as one renamed into place.
    var unlink = FS.unlink;
    FS.unlink = function(path) {
        var r = unlink.apply(FS, arguments);
        if (inSave(path)) sync();
        return r;
    };
    var close = FS.close;
    FS.close = function(stream) {
        var written = stream && (stream.flags & 3) !== 0 && inSave(stream.path) && String(stream.path).slice(-4) !== '.tmp';
        var r = close.apply(FS, arguments);
        if (written) sync();
        return r;
    };
    FS.syncfs(true, function(err) {
        if (err) {
            refused(err);
            return;
        }
        state.loading = false;
    });
});

EM_JS(int, saveFolderLoading, (), { return Module.trokaSave && Module.trokaSave.loading ? 1 : 0; });

EM_JS(int, saveFolderSyncing, (), {
    var s = Module.trokaSave;
    return s && !s.refused && (s.busy || s.again) ? 1 : 0;
});

EM_JS(void, giveUpSaveFolder, (), {
    var s = Module.trokaSave;
    if (!s || s.refused) return;
    s.refused = true;
    s.loading = false;
    if (Module.trokaStorageRefused) Module.trokaStorageRefused('IndexedDB did not answer');
});

// A storage that never answers counts as refused.
constexpr int WaitLimitMs = 10000;

}  // namespace

namespace sdl12 {

void openWebStorage() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    if (!inPage()) return;
    mountSaveFolder();
    for (int waited = 0; saveFolderLoading(); waited += 10) {
        if (waited >= WaitLimitMs) {
            giveUpSaveFolder();
            break;
        }
        emscripten_sleep(10);
    }
}

void flushWebStorage() {
    for (int waited = 0; saveFolderSyncing() && waited < WaitLimitMs; waited += 10) emscripten_sleep(10);
}

}  // namespace sdl12

#else

namespace sdl12 {

void openWebStorage() {}
void flushWebStorage() {}

}  // namespace sdl12

#endif
