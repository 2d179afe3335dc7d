// The screenshot tool built for the web runs under node (its files are the
// real ones): SDL2's start-up looks for a page's window and pads.
if (typeof process === 'object' && typeof document === 'undefined') {
  globalThis.navigator = globalThis.navigator || {};
  if (!globalThis.navigator.getGamepads) globalThis.navigator.getGamepads = function () { return []; };
  if (typeof window === 'undefined') globalThis.window = globalThis;
  if (!globalThis.addEventListener) globalThis.addEventListener = function () {};
  if (!globalThis.removeEventListener) globalThis.removeEventListener = function () {};
}
