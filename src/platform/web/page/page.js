// The page around the game: sizing, the on-screen console, replays in and
// out, and what is left on screen once the game has ended.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const params = new URLSearchParams(location.search);
  // Where the game keeps its replays: the save folder the platform layer
  // mounts on IndexedDB.
  const LAST_REPLAY = '/save/troka/replays/last.replay';
  const WATCH_DIR = '/watch';
  const DROPPED_KEY = 'troka-dropped-replay';

  let replayShown = null; // {path, name} of the replay handed to the game
  let lastError = '';

  function showMessage(text) {
    const m = $('message');
    m.textContent = text;
    m.hidden = !text;
  }
  function showNote(text) {
    const n = $('note');
    n.textContent = text;
    n.hidden = false;
  }

  // --- The screen: whole steps of device pixels, so every game pixel is a
  // sharp square; in portrait as wide as the phone allows.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const touch = document.body.classList.contains('touch');
    const portrait = window.innerHeight >= window.innerWidth;
    let w = window.innerWidth - 12;
    let h = window.innerHeight - 12;
    if (touch) {
      if (portrait) h -= 260; // the console below
      else w -= 2 * 170;      // its halves beside
    } else {
      h -= 110;               // the bar and help below
    }
    let step = Math.floor(Math.min((w * dpr) / 320, (h * dpr) / 240));
    let cssW;
    if (step >= 1) {
      cssW = (320 * step) / dpr;
    } else {
      // Smaller than the game itself: fit, sharpness gives way.
      cssW = Math.max(80, Math.min(w, (h * 4) / 3));
    }
    canvas.style.setProperty('width', cssW + 'px', 'important');
    canvas.style.setProperty('height', (cssW * 3) / 4 + 'px', 'important');
    const unit = Math.max(40, Math.min(60, Math.floor(Math.min(window.innerWidth / 8, 60))));
    document.documentElement.style.setProperty('--unit', unit + 'px');
  }

  function setTouch() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    layout();
  }
  if (navigator.maxTouchPoints > 0 || 'ontouchstart' in window ||
      (window.matchMedia && matchMedia('(pointer: coarse)').matches)) {
    setTouch();
  }
  window.addEventListener('touchstart', setTouch, { passive: true, capture: true });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  $('fullscreen').addEventListener('click', () => {
    const app = $('app');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (app.requestFullscreen) {
      app.requestFullscreen().catch(() => {});
    } else if (app.webkitRequestFullscreen) {
      app.webkitRequestFullscreen();
    }
  });

  // --- Sound: browsers start audio only after a gesture.
  function resumeAudio() {
    const sdl = window.Module && (Module.SDL2 || window.SDL2);
    const ctx = sdl && sdl.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }
  ['keydown', 'pointerdown', 'touchstart', 'mousedown'].forEach((type) =>
    window.addEventListener(type, resumeAudio, { capture: true, passive: true }));

  // --- The on-screen console: each button presses the console's button
  // itself (the numbers of src/platform/buttons.h), not a key, so a player's
  // own key map never takes a touch away.
  const BUTTONS = {
    UP: 0, UPLEFT: 1, LEFT: 2, DOWNLEFT: 3, DOWN: 4, DOWNRIGHT: 5, RIGHT: 6, UPRIGHT: 7,
    START: 8, SELECT: 9, L: 10, R: 11, A: 12, B: 13, X: 14, Y: 15,
  };
  function sendKey(name, down) {
    const b = BUTTONS[name];
    if (b === undefined || !Module._troka_press || !Module.calledRun) return;
    Module._troka_press(b, down ? 1 : 0);
  }
  window.trokaPress = sendKey; // for tests and the curious

  const held = new Map(); // pointerId -> button element
  function release(id) {
    const el = held.get(id);
    if (!el) return;
    held.delete(id);
    if (![...held.values()].includes(el)) {
      el.classList.remove('down');
      sendKey(el.dataset.button, false);
    }
  }
  function press(id, el) {
    if (held.get(id) === el) return;
    release(id);
    held.set(id, el);
    if (!el.classList.contains('down')) {
      el.classList.add('down');
      sendKey(el.dataset.button, true);
    }
  }
  const pad = $('pad');
  pad.addEventListener('pointerdown', (e) => {
    const el = e.target.closest('[data-button]');
    if (!el) return;
    e.preventDefault();
    resumeAudio();
    press(e.pointerId, el);
  });
  // A thumb sliding over the d-pad moves from one direction to the next.
  pad.addEventListener('pointermove', (e) => {
    if (!held.has(e.pointerId)) return;
    const under = document.elementFromPoint(e.clientX, e.clientY);
    const el = under && under.closest('.dpad [data-button]');
    if (el && held.get(e.pointerId).closest('.dpad')) press(e.pointerId, el);
  });
  ['pointerup', 'pointercancel'].forEach((type) =>
    window.addEventListener(type, (e) => release(e.pointerId)));
  pad.addEventListener('contextmenu', (e) => e.preventDefault());
  // Buttons take no focus, so keys keep going to the game.
  document.querySelectorAll('button').forEach((b) =>
    b.addEventListener('mousedown', (e) => e.preventDefault()));

  // Space is a button of the game, not a page scroll (SDL2 lets it through
  // while text input is on).
  window.addEventListener('keydown', (e) => {
    const t = e.target;
    if (e.key === ' ' && !(t instanceof Element && t.closest('button, input, a'))) e.preventDefault();
  });

  // --- Storage: IndexedDB refused (a private window) means nothing is kept.
  const REFUSED = 'This browser refuses to store anything here: the game plays, ' +
                  'but records, settings and replays will not be kept.';
  let refusedShown = false;
  function storageRefused() {
    if (refusedShown) return;
    refusedShown = true;
    showNote(REFUSED);
  }
  try {
    const probe = indexedDB.open('troka-probe');
    probe.onerror = () => storageRefused();
    probe.onsuccess = () => probe.result.close();
  } catch (e) {
    storageRefused();
  }

  // --- Replays in: ?replay=NAME (same origin only), or a file dropped or
  // opened, which is kept for this tab while the page reloads to watch it.
  function watchFile(file) {
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      const bytes = new Uint8Array(reader.result);
      let bin = '';
      for (let i = 0; i < bytes.length; i++) bin += String.fromCharCode(bytes[i]);
      try {
        sessionStorage.setItem(DROPPED_KEY, JSON.stringify({ name: file.name, data: btoa(bin) }));
      } catch (e) {
        showMessage(file.name + ': too large to watch here');
        return;
      }
      location.href = location.pathname + '?watch=dropped';
    };
    reader.readAsArrayBuffer(file);
  }
  $('open-replay').addEventListener('click', () => $('replay-file').click());
  $('replay-file').addEventListener('change', (e) => watchFile(e.target.files[0]));
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    watchFile(e.dataTransfer.files[0]);
  });

  function baseName(name) {
    const b = name.split(/[/?#]/).filter(Boolean).pop() || 'replay';
    return b.replace(/[^A-Za-z0-9._-]/g, '_');
  }

  // Before main: fetch or unpack the replay into the game's file system.
  function prepareReplay() {
    const FS = Module.FS;
    if (params.get('watch') === 'dropped') {
      const kept = sessionStorage.getItem(DROPPED_KEY);
      if (!kept) return;
      const { name, data } = JSON.parse(kept);
      const bin = atob(data);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      const path = WATCH_DIR + '/' + baseName(name);
      FS.mkdirTree(WATCH_DIR);
      FS.writeFile(path, bytes);
      replayShown = { path, name };
      Module.arguments.push('--replay', path);
      return;
    }
    const wanted = params.get('replay');
    if (!wanted) return;
    let url;
    try {
      url = new URL(wanted, location.href);
    } catch (e) {
      url = null;
    }
    if (!url || url.origin !== location.origin) {
      showMessage(wanted + ': cannot be read: only a replay from this site can be watched');
      return;
    }
    Module.addRunDependency('troka-replay');
    fetch(url.href)
      .then((r) => {
        if (!r.ok) throw new Error('no such file (' + r.status + ')');
        return r.arrayBuffer();
      })
      .then((buf) => {
        const path = WATCH_DIR + '/' + baseName(url.pathname);
        FS.mkdirTree(WATCH_DIR);
        FS.writeFile(path, new Uint8Array(buf));
        replayShown = { path, name: wanted };
        Module.arguments.push('--replay', path);
      })
      .catch((err) => showMessage(wanted + ': cannot be read: ' + err.message))
      .finally(() => Module.removeRunDependency('troka-replay'));
  }

  // The game says "troka: FILE: why" on a bad replay; the page says it as
  // --verify does, with the name the player gave.
  function readableError(line) {
    const m = /^troka: (.*?): (.*)$/.exec(line);
    if (replayShown && m && m[1] === replayShown.path) return replayShown.name + ': cannot be read: ' + m[2];
    return line.replace(/^troka: /, '');
  }

  // --- Replay out: the last game's replay, straight from the save folder.
  $('last-replay').addEventListener('click', (e) => {
    e.preventDefault();
    let bytes = null;
    try {
      bytes = Module.FS.readFile(LAST_REPLAY);
    } catch (err) {
      bytes = null;
    }
    if (!bytes) {
      showMessage('No game has been played to its end yet.');
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'last.replay';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });

  // --- Leaving: never a frozen canvas.
  let ended = false;
  function end(message) {
    if (ended) return;
    ended = true;
    for (const id of [...held.keys()]) release(id);
    $('app').hidden = true;
    const m = $('ended-message');
    m.textContent = message || '';
    m.hidden = !message;
    $('ended').hidden = false;
    document.title = 'Troka (ended)';
    $('play-again').focus();
  }
  $('play-again').addEventListener('click', () => {
    location.href = location.pathname;
  });

  const Module = (window.Module = {
    canvas,
    // The game's own 320 x 240: the page scales it, by whole steps.
    arguments: ['--data', '/data', '--scale', '1'],
    preRun: [prepareReplay],
    print: (text) => console.log(text),
    printErr: (text) => {
      console.warn(text);
      if (/^troka: /.test(text)) {
        lastError = readableError(text);
        showMessage(lastError);
      }
    },
    setStatus: (text) => {
      const l = $('loading');
      if (text) l.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading…';
    },
    onRuntimeInitialized: () => {
      $('loading').hidden = true;
      canvas.focus();
    },
    onExit: (status) => end(lastError),
    onAbort: (what) => end('The game stopped: ' + (what || 'an error') + '.'),
    trokaStorageRefused: storageRefused,
  });
})();
