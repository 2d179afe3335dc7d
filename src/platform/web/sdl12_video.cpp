// The SDL 1.2 core the game calls (video, events, timers, joysticks), on SDL2.
#include "sdl12_internal.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace sdl12 {

namespace {

// Runs video, events, timers and joysticks on SDL2 around shared state: one window, one screen
// surface, an event queue and a table of pads. The game draws into the screen's memory surface,
// and s12_Flip copies it to the window. s12_PumpEvents translates SDL2's events and queues them,
// and the poll and peep calls take them from there. A surface record, its format and its palette
// are one Wrapped allocation; casting S12_Surface* to Wrapped* relies on s being the first member.
// Video must be initialised before a mode is set, and a new mode destroys the old screen.
struct Wrapped {
    S12_Surface s;
    S12_PixelFormat f;
    S12_Palette pal;
    S12_Color colours[256];
};

SDL_Window* window = nullptr;
// s12_FreeSurface ignores this surface and closeScreen deletes it, so a pointer from an earlier
// mode is dead after the next s12_SetVideoMode.
S12_Surface* screen = nullptr;
int windowScale = 1;
// True on SDL's dummy video driver, where s12_Flip copies nothing.
bool headless = false;

// A timer callback may run on another thread and push events, so each use of queue happens under
// this lock.
std::mutex queueLock;
std::deque<S12_Event> queue;
// 1.2's queue holds a bounded number of events.
constexpr size_t QueueMax = 65535;
bool keyRepeat = false;
// Follows the window events seen in translate, and s12_Quit puts it back to all bits set.
Uint8 appState = S12_APPMOUSEFOCUS | S12_APPINPUTFOCUS | S12_APPACTIVE;

constexpr int MaxPads = 8;
// A slot's address is the game's joystick handle and its number is what events report in which, so
// slots must not move.
struct Pad {
    bool open = false;
    // When controller is set, this pointer is borrowed from it and must not be closed by itself.
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    // SDL2's instance id, the number its joystick events carry. Unlike a device index it does not
    // shift when other pads come or go.
    SDL_JoystickID id = -1;
};
Pad pads[MaxPads];
// Whether the game asked for pad events (it opens its pads first).
bool padsWanted = false;

// Each round clears the lowest set bit: 0xF800 has 5 bits, so the loss is 3. A missing channel
// gives 8, which shifts any 8-bit value down to 0.
Uint8 lossOf(Uint32 mask) {
    int bits = 0;
    for (Uint32 m = mask; m; m &= m - 1) ++bits;
    return (Uint8)(mask ? 8 - bits : 8);
}

Uint8 shiftOf(Uint32 mask) {
    // With no bit set the loop below would never end. Otherwise it counts the zeros under the
    // mask: 0x07E0 gives 5.
    if (!mask) return 0;
    Uint8 s = 0;
    while (!(mask & 1)) mask >>= 1, ++s;
    return s;
}

// Bits without a counterpart here, such as S12_INIT_CDROM, are dropped. Joysticks bring in game
// controllers too, because openPad may open a pad as either.
Uint32 initFlags2(Uint32 flags) {
    Uint32 out = 0;
    if (flags & S12_INIT_TIMER) out |= SDL_INIT_TIMER;
    if (flags & S12_INIT_AUDIO) out |= SDL_INIT_AUDIO;
    if (flags & S12_INIT_VIDEO) out |= SDL_INIT_VIDEO;
    if (flags & S12_INIT_JOYSTICK) out |= SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    return out;
}

// Unset, 0 and text that is no number all mean plain joysticks.
bool useControllers() {
    const char* v = std::getenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
    return v && std::atoi(v) != 0;
}

void closePads() {
    padsWanted = false;
    for (Pad& p : pads) {
        // Closing a controller also lets go of the joystick borrowed from it, so just one of the
        // two is closed.
        if (p.controller) SDL_GameControllerClose(p.controller);
        else if (p.joystick) SDL_JoystickClose(p.joystick);
        p = Pad{};
    }
}

void closeScreen() {
    if (screen) {
        // The pixels go first, because inner reads their address from the record deleted next.
        SDL_FreeSurface(inner(screen));
        delete (Wrapped*)screen;
        screen = nullptr;
    }
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
}

}  // namespace

void fail(const char* text) { SDL_SetError("%s", text); }

// Takes over the SDL2 surface: from here on it is freed through the record. Null passes straight
// through, so callers can wrap the result of a loader without testing it first.
S12_Surface* wrap(SDL_Surface* in) {
    if (!in) return nullptr;
    Wrapped* w = new Wrapped{};
    const SDL_PixelFormat* pf = in->format;
    S12_PixelFormat& f = w->f;
    f.BitsPerPixel = pf->BitsPerPixel;
    f.BytesPerPixel = pf->BytesPerPixel;
    f.Rmask = pf->Rmask, f.Gmask = pf->Gmask, f.Bmask = pf->Bmask, f.Amask = pf->Amask;
    f.Rloss = lossOf(f.Rmask), f.Gloss = lossOf(f.Gmask), f.Bloss = lossOf(f.Bmask);
    f.Aloss = lossOf(f.Amask);
    f.Rshift = shiftOf(f.Rmask), f.Gshift = shiftOf(f.Gmask), f.Bshift = shiftOf(f.Bmask);
    f.Ashift = shiftOf(f.Amask);
    f.alpha = 255;
    SDL_GetSurfaceAlphaMod(in, &f.alpha);
    Uint32 flags = 0;
    if (pf->palette) {
        // Limited to the 256 entries Wrapped has room for. The colours are copied, so a later
        // change to the SDL2 palette does not show in the record.
        int n = pf->palette->ncolors < 256 ? pf->palette->ncolors : 256;
        for (int i = 0; i < n; ++i) {
            const SDL_Color& c = pf->palette->colors[i];
            w->colours[i] = S12_Color{c.r, c.g, c.b, 0};
        }
        w->pal.ncolors = n;
        w->pal.colors = w->colours;
        f.palette = &w->pal;
    }
    Uint32 key;
    // SDL2 returns 0 only when a key is set, so the flag and the stored key appear together.
    if (SDL_GetColorKey(in, &key) == 0) {
        f.colorkey = key;
        flags |= S12_SRCCOLORKEY;
    }
    // 1.2 blends a surface by its alpha channel when it has one.
    if (f.Amask) flags |= S12_SRCALPHA;
    S12_Surface& s = w->s;
    s.flags = flags;
    s.format = &f;
    s.w = in->w;
    s.h = in->h;
    s.pitch = (Uint16)in->pitch;
    s.pixels = in->pixels;
    s.clip_rect = S12_Rect{0, 0, (Uint16)in->w, (Uint16)in->h};
    s.refcount = 1;
    s.impl = in;
    return &s;
}

// Keyed by SDL2's format number, so records with the same depth and masks share one object.
// Returns null for masks SDL2 has no format for, and callers must test for that.
SDL_PixelFormat* formatFor(const S12_PixelFormat* f) {
    static std::map<Uint32, SDL_PixelFormat*> cache;
    Uint32 e = SDL_MasksToPixelFormatEnum(f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (e == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
    auto it = cache.find(e);
    if (it != cache.end()) return it->second;
    SDL_PixelFormat* made = SDL_AllocFormat(e);
    cache[e] = made;
    return made;
}

}  // namespace sdl12

using namespace sdl12;

// ---- Start and stop ----

int s12_Init(Uint32 flags) {
    openWebStorage();
    return SDL_Init(initFlags2(flags));
}

int s12_InitSubSystem(Uint32 flags) { return SDL_InitSubSystem(initFlags2(flags)); }

// Pads, screen and window are closed while their subsystem still runs, and only then is it shut
// down. The queue is emptied along with video, so no old event greets the next start.
void s12_QuitSubSystem(Uint32 flags) {
    if (flags & S12_INIT_JOYSTICK) closePads();
    if (flags & S12_INIT_VIDEO) {
        closeScreen();
        std::lock_guard<std::mutex> hold(queueLock);
        queue.clear();
    }
    SDL_QuitSubSystem(initFlags2(flags));
}

Uint32 s12_WasInit(Uint32 flags) {
    // A request for 0 asks about all subsystems at once.
    if (!flags) flags = S12_INIT_EVERYTHING;
    Uint32 on = SDL_WasInit(0);
    Uint32 out = 0;
    if (on & SDL_INIT_TIMER) out |= S12_INIT_TIMER;
    if (on & SDL_INIT_AUDIO) out |= S12_INIT_AUDIO;
    if (on & SDL_INIT_VIDEO) out |= S12_INIT_VIDEO;
    if (on & SDL_INIT_JOYSTICK) out |= S12_INIT_JOYSTICK;
    return out & flags;
}

void s12_Quit() {
    closePads();
    closeScreen();
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queue.clear();
    }
    // Back to the starting values, so that a second s12_Init does not inherit the old session's
    // state.
    keyRepeat = false;
    appState = S12_APPMOUSEFOCUS | S12_APPINPUTFOCUS | S12_APPACTIVE;
    SDL_Quit();
    // The game ends right after this; what it saved must reach the storage first.
    flushWebStorage();
}

char* s12_GetError() { return (char*)SDL_GetError(); }
void s12_SetError(const char* text) { fail(text); }
void* s12_memset(void* dst, int c, size_t len) { return std::memset(dst, c, len); }

// ---- The screen ----

S12_Surface* s12_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        fail("video not initialised");
        return nullptr;
    }
    closeScreen();
    // A depth of 32 gives 8 bits per channel, and any other depth, 8 included, gives RGB565.
    Uint32 format = bpp == 32 ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_RGB565;
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, width, height, bpp == 32 ? 32 : 16, format);
    if (!pixels) return nullptr;
    // As the compat library: whole steps from the environment, sharp pixels.
    // A page scales the canvas itself.
    windowScale = 1;
#ifndef __EMSCRIPTEN__
    if (const char* v = std::getenv("SDL12COMPAT_WINDOW_SCALING")) {
        int n = std::atoi(v);
        // Values outside 1 to 16 are ignored. A step of 3 opens a 1920x1440 window for a 640x480
        // mode, while the game's surface stays 640x480.
        if (n >= 1 && n <= 16) windowScale = n;
    }
#endif
    Uint32 windowFlags = (flags & S12_FULLSCREEN) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * windowScale,
                              height * windowScale, windowFlags);
    if (!window) {
        SDL_FreeSurface(pixels);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    headless = driver && std::strcmp(driver, "dummy") == 0;
    screen = wrap(pixels);
    // The fullscreen bit is kept because s12_WM_ToggleFullScreen reads the current state from it.
    screen->flags |= S12_PREALLOC | (flags & S12_FULLSCREEN);
    s12_Flip(screen);
    return screen;
}

S12_Surface* s12_GetVideoSurface() { return screen; }

int s12_Flip(S12_Surface* s) {
    // Null is an error, but a surface that is not the screen, or a missing window, counts as
    // success with nothing shown.
    if (!s || s != screen || !window) return s ? 0 : -1;
    // Nobody sees a headless window; the screen surface is what counts.
    if (headless) return 0;
    SDL_Surface* out = SDL_GetWindowSurface(window);
    if (!out) return -1;
    SDL_Surface* in = inner(s);
    if (out->w == in->w && out->h == in->h) {
        SDL_BlitSurface(in, nullptr, out, nullptr);
    } else {
        // The largest whole step that fits, centred, the rest black.
        int step = out->w / in->w < out->h / in->h ? out->w / in->w : out->h / in->h;
        // A window smaller than the screen divides to 0; a step of 1 then shows the picture at its
        // own size with the edges cut off.
        if (step < 1) step = 1;
        // For a 640x480 screen in a 1920x1080 window, 3 steps fit across and 2 down, so step is 2
        // and the 1280x960 picture sits at x 320, y 60.
        SDL_Rect to{(out->w - in->w * step) / 2, (out->h - in->h * step) / 2, in->w * step, in->h * step};
        // Clearing each time keeps remains of earlier pictures out of the bars around this one.
        SDL_FillRect(out, nullptr, 0);
        SDL_BlitScaled(in, nullptr, out, &to);
    }
    return SDL_UpdateWindowSurface(window);
}

// The rectangle is ignored and the whole screen is shown, which includes the part asked for.
void s12_UpdateRect(S12_Surface* s, Sint32, Sint32, Uint32, Uint32) { s12_Flip(s); }

void s12_WM_SetCaption(const char* title, const char*) {
    if (window && title) SDL_SetWindowTitle(window, title);
}

// Here 1 means switched and 0 means nothing changed. The flag changes only after SDL2 has accepted
// the switch, so it stays in step with the window.
int s12_WM_ToggleFullScreen(S12_Surface* s) {
    if (!s || s != screen || !window) return 0;
    bool full = !(s->flags & S12_FULLSCREEN);
    if (SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return 0;
    if (full) s->flags |= S12_FULLSCREEN;
    else s->flags &= ~S12_FULLSCREEN;
    // A change of window size makes SDL2 discard the old window surface, so the picture has to be
    // drawn again.
    s12_Flip(s);
    return 1;
}

int s12_ShowCursor(int toggle) { return SDL_ShowCursor(toggle); }

// ---- Surfaces ----

S12_Surface* s12_CreateRGBSurface(Uint32, int width, int height, int depth, Uint32 Rmask, Uint32 Gmask,
                                  Uint32 Bmask, Uint32 Amask) {
    // The 1.2 flags have no effect; wrap sets S12_SRCALPHA by itself when Amask is not 0.
    return wrap(SDL_CreateRGBSurface(0, width, height, depth, Rmask, Gmask, Bmask, Amask));
}

void s12_FreeSurface(S12_Surface* s) {
    // The screen belongs to the video mode.
    if (!s || s == screen) return;
    // While the count stays above 0 someone still holds the surface. The last call frees the
    // pixels and then the record that names them.
    if (--s->refcount > 0) return;
    SDL_FreeSurface(inner(s));
    delete (Wrapped*)s;
}

int s12_LockSurface(S12_Surface* s) { return SDL_LockSurface(inner(s)); }
void s12_UnlockSurface(S12_Surface* s) { SDL_UnlockSurface(inner(s)); }

int s12_UpperBlit(S12_Surface* src, S12_Rect* srcrect, S12_Surface* dst, S12_Rect* dstrect) {
    if (!src || !dst) {
        fail("SDL_UpperBlit: passed a NULL surface");
        return -1;
    }
    SDL_Rect from, to;
    if (srcrect) from = SDL_Rect{srcrect->x, srcrect->y, srcrect->w, srcrect->h};
    // Only the position matters on entry, since SDL2 takes the size from the source and fills in
    // the width and height it drew.
    if (dstrect) to = SDL_Rect{dstrect->x, dstrect->y, 0, 0};
    int result = SDL_UpperBlit(inner(src), srcrect ? &from : nullptr, inner(dst), dstrect ? &to : nullptr);
    // 1.2 hands back the rectangle it drew.
    if (dstrect) *dstrect = S12_Rect{(Sint16)to.x, (Sint16)to.y, (Uint16)to.w, (Uint16)to.h};
    return result;
}

int s12_FillRect(S12_Surface* dst, S12_Rect* r, Uint32 colour) {
    if (!dst) return -1;
    if (!r) return SDL_FillRect(inner(dst), nullptr, colour);
    // On a 100x100 surface, a rectangle at x -5 with width 20 comes back as x 0 and width 15. One
    // that lies wholly outside comes back with size 0, and the call still succeeds.
    SDL_Rect area{r->x, r->y, r->w, r->h};
    SDL_Rect whole{0, 0, dst->w, dst->h};
    SDL_Rect clipped;
    // 1.2 clips the caller's rectangle in place.
    if (!SDL_IntersectRect(&area, &whole, &clipped)) {
        r->w = r->h = 0;
        return 0;
    }
    *r = S12_Rect{(Sint16)clipped.x, (Sint16)clipped.y, (Uint16)clipped.w, (Uint16)clipped.h};
    return SDL_FillRect(inner(dst), &clipped, colour);
}

namespace {

// Compares squared distances, at most 3 * 255 * 255 = 195075. The first of equally near entries
// wins, an exact match ends the search, and an empty palette gives 0.
Uint32 nearestInPalette(const S12_Palette* p, Uint8 r, Uint8 g, Uint8 b) {
    Uint32 best = 0, bestDistance = ~0u;
    for (int i = 0; i < p->ncolors; ++i) {
        int dr = p->colors[i].r - r, dg = p->colors[i].g - g, db = p->colors[i].b - b;
        Uint32 d = (Uint32)(dr * dr + dg * dg + db * db);
        if (d < bestDistance) best = (Uint32)i, bestDistance = d;
        if (!d) break;
    }
    return best;
}

}  // namespace

// Drops each channel's low bits and moves it into place. In RGB565, (255, 128, 0) gives 31 << 11 |
// 32 << 5 = 0xFC00. Adding the whole Amask makes the colour opaque where there is an alpha
// channel.
Uint32 s12_MapRGB(const S12_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b) {
    if (f->palette) return nearestInPalette(f->palette, r, g, b);
    return (Uint32)(r >> f->Rloss) << f->Rshift | (Uint32)(g >> f->Gloss) << f->Gshift |
           (Uint32)(b >> f->Bloss) << f->Bshift | f->Amask;
}

// Differs from s12_MapRGB in taking alpha from the caller. Without an alpha channel the empty mask
// keeps those bits 0, and an indexed format ignores a.
Uint32 s12_MapRGBA(const S12_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (f->palette) return nearestInPalette(f->palette, r, g, b);
    return (Uint32)(r >> f->Rloss) << f->Rshift | (Uint32)(g >> f->Gloss) << f->Gshift |
           (Uint32)(b >> f->Bloss) << f->Bshift | (((Uint32)(a >> f->Aloss) << f->Ashift) & f->Amask);
}

void s12_GetRGBA(Uint32 pixel, const S12_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b, Uint8* a) {
    if (f->palette) {
        // A pixel beyond the palette reads entry 0 and not memory past the table.
        const S12_Color& c = f->palette->colors[pixel < (Uint32)f->palette->ncolors ? pixel : 0];
        *r = c.r, *g = c.g, *b = c.b, *a = 255;
        return;
    }
    if (SDL_PixelFormat* pf = formatFor(f)) {
        // SDL2 widens short channels to the full range, so 31 in a five-bit channel comes back as
        // 255. Formats it does not know fall through to opaque black.
        SDL_GetRGBA(pixel, pf, r, g, b, a);
        return;
    }
    *r = *g = *b = 0;
    *a = 255;
}

void s12_GetRGB(Uint32 pixel, const S12_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b) {
    Uint8 a;
    s12_GetRGBA(pixel, f, r, g, b, &a);
}

S12_Surface* s12_ConvertSurface(S12_Surface* src, const S12_PixelFormat* f, Uint32) {
    // A null source, a null format and an unknown format all end as a null pf and share one error.
    SDL_PixelFormat* pf = src && f ? formatFor(f) : nullptr;
    if (!pf) {
        fail("SDL_ConvertSurface: no such format");
        return nullptr;
    }
    return wrap(SDL_ConvertSurface(inner(src), pf, 0));
}

// Needs a video mode, whose format it copies. The result is a new surface the caller frees, and
// the original stays as it was.
S12_Surface* s12_DisplayFormat(S12_Surface* s) {
    if (!s || !screen) return nullptr;
    return wrap(SDL_ConvertSurface(inner(s), inner(screen)->format, 0));
}

// Works without a screen, because the target is ARGB8888 whatever the video mode.
S12_Surface* s12_DisplayFormatAlpha(S12_Surface* s) {
    if (!s) return nullptr;
    SDL_Surface* out = SDL_ConvertSurfaceFormat(inner(s), SDL_PIXELFORMAT_ARGB8888, 0);
    if (out) SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_BLEND);
    return wrap(out);
}

int s12_SetAlpha(S12_Surface* s, Uint32 flags, Uint8 alpha) {
    if (!s) return -1;
    bool on = flags & S12_SRCALPHA;
    SDL_SetSurfaceBlendMode(inner(s), on ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    // In 1.2 a surface with its own alpha channel ignores the surface-wide value, while SDL2 would
    // multiply the two; 255 leaves the pixels' alpha alone. The record still keeps the requested
    // value.
    SDL_SetSurfaceAlphaMod(inner(s), s->format->Amask ? 255 : alpha);
    s->format->alpha = alpha;
    if (on) s->flags |= S12_SRCALPHA;
    else s->flags &= ~S12_SRCALPHA;
    return 0;
}

int s12_SaveBMP(S12_Surface* s, const char* file) { return s ? SDL_SaveBMP(inner(s), file) : -1; }

S12_Surface* s12_LoadBMP(const char* file) { return wrap(SDL_LoadBMP(file)); }

// ---- Events ----

namespace {

// Codes below 127 are shared by both versions, except that capitals become lower case: 65 turns
// into 97. The rest go through the table to the numbers the game's enum expects, and an unknown
// key becomes 0.
S12_Key keyFrom(SDL_Keycode k) {
    if (k >= 0 && k < 127) return (S12_Key)(k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k);
    int v = 0;
    switch (k) {
        case SDLK_DELETE: v = 127; break;
        case SDLK_KP_0: v = 256; break;
        case SDLK_KP_1: v = 257; break;
        case SDLK_KP_2: v = 258; break;
        case SDLK_KP_3: v = 259; break;
        case SDLK_KP_4: v = 260; break;
        case SDLK_KP_5: v = 261; break;
        case SDLK_KP_6: v = 262; break;
        case SDLK_KP_7: v = 263; break;
        case SDLK_KP_8: v = 264; break;
        case SDLK_KP_9: v = 265; break;
        case SDLK_KP_PERIOD: v = 266; break;
        case SDLK_KP_DIVIDE: v = 267; break;
        case SDLK_KP_MULTIPLY: v = 268; break;
        case SDLK_KP_MINUS: v = 269; break;
        case SDLK_KP_PLUS: v = 270; break;
        case SDLK_KP_ENTER: v = 271; break;
        case SDLK_KP_EQUALS: v = 272; break;
        case SDLK_UP: v = 273; break;
        case SDLK_DOWN: v = 274; break;
        case SDLK_RIGHT: v = 275; break;
        case SDLK_LEFT: v = 276; break;
        case SDLK_INSERT: v = 277; break;
        case SDLK_HOME: v = 278; break;
        case SDLK_END: v = 279; break;
        case SDLK_PAGEUP: v = 280; break;
        case SDLK_PAGEDOWN: v = 281; break;
        case SDLK_NUMLOCKCLEAR: v = 300; break;
        case SDLK_CAPSLOCK: v = 301; break;
        case SDLK_SCROLLLOCK: v = 302; break;
        case SDLK_RSHIFT: v = 303; break;
        case SDLK_LSHIFT: v = 304; break;
        case SDLK_RCTRL: v = 305; break;
        case SDLK_LCTRL: v = 306; break;
        case SDLK_RALT: v = 307; break;
        case SDLK_LALT: v = 308; break;
        case SDLK_RGUI: v = 309; break;
        case SDLK_LGUI: v = 310; break;
        case SDLK_MODE: v = 313; break;
        case SDLK_HELP: v = 315; break;
        case SDLK_PRINTSCREEN: v = 316; break;
        case SDLK_SYSREQ: v = 317; break;
        case SDLK_PAUSE: v = 19; break;
        case SDLK_MENU: v = 319; break;
        case SDLK_POWER: v = 320; break;
        case SDLK_UNDO: v = 322; break;
        default:
            // SDL2's function keys form two separate runs, while the 1.2 numbers go on without a
            // gap: F5 gives 282 + 4 = 286, F12 gives 293 and F13 gives 294.
            if (k >= SDLK_F1 && k <= SDLK_F12) v = 282 + (k - SDLK_F1);
            else if (k >= SDLK_F13 && k <= SDLK_F15) v = 294 + (k - SDLK_F13);
            break;
    }
    return (S12_Key)v;
}

// An open slot counts as success without opening the device again, so a single close ends it
// however often it was opened. A failed open leaves the slot empty for another try.
bool openPad(Pad& p, int device) {
    if (p.open) return true;
    if (useControllers() && SDL_IsGameController(device)) {
        p.controller = SDL_GameControllerOpen(device);
        p.joystick = p.controller ? SDL_GameControllerGetJoystick(p.controller) : nullptr;
    } else {
        p.joystick = SDL_JoystickOpen(device);
    }
    if (!p.joystick) {
        p = Pad{};
        return false;
    }
    p.id = SDL_JoystickInstanceID(p.joystick);
    p.open = true;
    return true;
}

// A browser shows a pad only once a button on it is pressed, long after the
// game opened what there was; it is opened then, in the first free slot, and
// closed when it goes. A desktop game looks for pads itself.
void padArrived(int device) {
#ifdef __EMSCRIPTEN__
    // Nothing is opened on the game's behalf until it has asked for pad events.
    if (!padsWanted) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // SDL2 also announces pads that were present from the start, so one the game has already
    // opened must not take a second slot.
    for (const Pad& p : pads)
        if (p.open && p.id == id) return;
    for (Pad& p : pads)
        if (!p.open) {
            openPad(p, device);
            return;
        }
#else
    (void)device;
#endif
}

void padLeft(SDL_JoystickID id) {
#ifdef __EMSCRIPTEN__
    // Closing empties the slot, so the next pad to arrive can take over its number.
    for (Pad& p : pads)
        if (p.open && p.id == id) s12_JoystickClose((S12_Joystick*)&p);
#else
    (void)id;
#endif
}

// A pad opened as a controller can send both joystick and controller events. Matching the kind it
// was opened as lets one sort through, so a press is not reported twice. Pads that are not open
// give -1, and their events are dropped.
int padIndex(SDL_JoystickID id, bool controller) {
    for (int i = 0; i < MaxPads; ++i)
        if (pads[i].open && pads[i].id == id && (pads[i].controller != nullptr) == controller) return i;
    return -1;
}

// One SDL2 event as a 1.2 event; false when 1.2 had nothing for it.
bool translate(const SDL_Event& in, S12_Event& out) {
    // Clears the whole union, so fields not set below read 0 and not leftovers from the previous
    // event.
    std::memset(&out, 0, sizeof out);
    switch (in.type) {
        case SDL_QUIT: out.type = S12_QUIT; return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL2 delivers key repeats by itself; they are dropped until s12_EnableKeyRepeat
            // turns them on.
            if (in.key.repeat && !keyRepeat) return false;
            out.type = in.type == SDL_KEYDOWN ? S12_KEYDOWN : S12_KEYUP;
            out.key.type = out.type;
            out.key.state = in.key.state == SDL_PRESSED ? S12_PRESSED : S12_RELEASED;
            out.key.keysym.scancode = (Uint8)in.key.keysym.scancode;
            out.key.keysym.sym = keyFrom(in.key.keysym.sym);
            out.key.keysym.mod = (S12_Mod)(in.key.keysym.mod & 0x7fff);
            return true;
        case SDL_WINDOWEVENT: {
            Uint8 state = 0, gain = 0;
            switch (in.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: state = S12_APPINPUTFOCUS, gain = 1; break;
                case SDL_WINDOWEVENT_FOCUS_LOST: state = S12_APPINPUTFOCUS; break;
                case SDL_WINDOWEVENT_ENTER: state = S12_APPMOUSEFOCUS, gain = 1; break;
                case SDL_WINDOWEVENT_LEAVE: state = S12_APPMOUSEFOCUS; break;
                case SDL_WINDOWEVENT_RESTORED: state = S12_APPACTIVE, gain = 1; break;
                case SDL_WINDOWEVENT_MINIMIZED: state = S12_APPACTIVE; break;
                default: return false;
            }
            // Done before the event is queued, so s12_GetAppState stays right even when a full
            // queue drops the event. Losing input focus turns 7 into 5 and leaves the other bits
            // alone.
            if (gain) appState |= state;
            else appState &= (Uint8)~state;
            out.type = S12_ACTIVEEVENT;
            out.active = S12_ActiveEvent{S12_ACTIVEEVENT, gain, state};
            return true;
        }
        case SDL_JOYAXISMOTION: {
            int i = padIndex(in.jaxis.which, false);
            if (i < 0) return false;
            out.jaxis = S12_JoyAxisEvent{S12_JOYAXISMOTION, (Uint8)i, in.jaxis.axis, in.jaxis.value};
            return true;
        }
        case SDL_JOYBALLMOTION: {
            int i = padIndex(in.jball.which, false);
            if (i < 0) return false;
            out.jball = S12_JoyBallEvent{S12_JOYBALLMOTION, (Uint8)i, in.jball.ball, in.jball.xrel, in.jball.yrel};
            return true;
        }
        case SDL_JOYHATMOTION: {
            int i = padIndex(in.jhat.which, false);
            if (i < 0) return false;
            out.jhat = S12_JoyHatEvent{S12_JOYHATMOTION, (Uint8)i, in.jhat.hat, in.jhat.value};
            return true;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            int i = padIndex(in.jbutton.which, false);
            if (i < 0) return false;
            bool down = in.type == SDL_JOYBUTTONDOWN;
            out.jbutton = S12_JoyButtonEvent{(Uint8)(down ? S12_JOYBUTTONDOWN : S12_JOYBUTTONUP), (Uint8)i,
                                             in.jbutton.button, (Uint8)(down ? S12_PRESSED : S12_RELEASED)};
            return true;
        }
        // A pad known to SDL's controller database: its buttons in that order.
        case SDL_CONTROLLERAXISMOTION: {
            int i = padIndex(in.caxis.which, true);
            if (i < 0) return false;
            out.jaxis = S12_JoyAxisEvent{S12_JOYAXISMOTION, (Uint8)i, in.caxis.axis, in.caxis.value};
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int i = padIndex(in.cbutton.which, true);
            if (i < 0) return false;
            bool down = in.type == SDL_CONTROLLERBUTTONDOWN;
            out.jbutton = S12_JoyButtonEvent{(Uint8)(down ? S12_JOYBUTTONDOWN : S12_JOYBUTTONUP), (Uint8)i,
                                             in.cbutton.button, (Uint8)(down ? S12_PRESSED : S12_RELEASED)};
            return true;
        }
        // Pads coming and going are dealt with here and hidden from the game, since 1.2 has no
        // event for them.
        case SDL_JOYDEVICEADDED: padArrived(in.jdevice.which); return false;
        case SDL_JOYDEVICEREMOVED: padLeft(in.jdevice.which); return false;
        default: return false;
    }
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
bool matches(const S12_Event& e, Uint32 mask) { return e.type < 32 && (mask & (1u << e.type)); }

}  // namespace

// Moves everything SDL2 has waiting into queue. When that is full, new events are lost and the
// older ones stay.
void s12_PumpEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_PumpEvents();
    SDL_Event in;
    S12_Event out;
    while (SDL_PollEvent(&in) > 0) {
        if (!translate(in, out)) continue;
        // Taken for one event at a time and after translation, so another thread can push in
        // between.
        std::lock_guard<std::mutex> hold(queueLock);
        if (queue.size() < QueueMax) queue.push_back(out);
    }
}

int s12_PollEvent(S12_Event* event) {
    // This must come before the lock below: pumping takes queueLock itself, and a std::mutex
    // locked twice by one thread can hang.
    s12_PumpEvents();
    std::lock_guard<std::mutex> hold(queueLock);
    if (queue.empty()) return 0;
    // With a null event the call only tells that something is waiting and leaves it queued.
    if (event) {
        *event = queue.front();
        queue.pop_front();
    }
    return 1;
}

// The event is copied in as it stands, without translation, so the caller may reuse its own at
// once. Without video or with a full queue the result is -1.
int s12_PushEvent(S12_Event* event) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
    std::lock_guard<std::mutex> hold(queueLock);
    if (queue.size() >= QueueMax) return -1;
    queue.push_back(*event);
    return 0;
}

// Does not pump, so it sees just what is already queued. Returns how many events were added,
// copied or removed; with PEEK and null events it counts matches, up to n. Adding ignores the
// mask.
int s12_PeepEvents(S12_Event* events, int n, S12_EventAction action, Uint32 mask) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
    std::lock_guard<std::mutex> hold(queueLock);
    int done = 0;
    if (action == S12_ADDEVENT) {
        // Stops early when the queue fills, and the smaller count tells the caller how many went
        // in.
        for (; done < n && queue.size() < QueueMax; ++done) queue.push_back(events[done]);
        return done;
    }
    for (auto it = queue.begin(); it != queue.end() && done < n;) {
        if (!matches(*it, mask)) {
            ++it;
            continue;
        }
        if (events) events[done] = *it;
        ++done;
        // Erasing invalidates the old iterator and returns the next element, so it must not be
        // advanced again.
        if (action == S12_GETEVENT) it = queue.erase(it);
        else ++it;
    }
    return done;
}

// Only on or off is kept. Any delay above 0 lets repeats through at the pace SDL2 delivers them,
// and 0 turns them off.
int s12_EnableKeyRepeat(int delay, int) {
    keyRepeat = delay > 0;
    return 0;
}

Uint8 s12_GetAppState() { return appState; }

// ---- Time ----

Uint32 s12_GetTicks() { return SDL_GetTicks(); }
void s12_Delay(Uint32 ms) { SDL_Delay(ms); }

S12_TimerID s12_AddTimer(Uint32 interval, S12_NewTimerCallback callback, void* param) {
    SDL_TimerID id = SDL_AddTimer(interval, callback, param);
    // SDL2 numbers its timers from 1 and gives 0 on failure, so null is free to mean that no timer
    // was made.
    return id > 0 ? (S12_TimerID)(intptr_t)id : nullptr;
}

// Returns 1 only if the timer still existed, and null gives 0 without asking SDL2.
int s12_RemoveTimer(S12_TimerID id) { return id && SDL_RemoveTimer((SDL_TimerID)(intptr_t)id) ? 1 : 0; }

// ---- Joysticks ----

int s12_NumJoysticks() {
    int n = SDL_NumJoysticks();
    // A negative count is SDL2's error result and reads as no pads. The upper limit makes sure
    // that each index handed out has a slot.
    return n < 0 ? 0 : n > MaxPads ? MaxPads : n;
}

S12_Joystick* s12_JoystickOpen(int index) {
    if (index < 0 || index >= s12_NumJoysticks()) {
        fail("There are not that many joysticks");
        return nullptr;
    }
    // The slot number equals the device index, which is what s12_JoystickOpened tests and what
    // events report.
    return openPad(pads[index], index) ? (S12_Joystick*)&pads[index] : nullptr;
}

int s12_JoystickOpened(int index) { return index >= 0 && index < MaxPads && pads[index].open ? 1 : 0; }

void s12_JoystickClose(S12_Joystick* joystick) {
    Pad* p = (Pad*)joystick;
    // A slot that is already empty, for instance after padLeft closed it, is left alone.
    if (!p || !p->open) return;
    if (p->controller) SDL_GameControllerClose(p->controller);
    else SDL_JoystickClose(p->joystick);
    *p = Pad{};
}

// A negative state only asks, so padsWanted keeps its value. Controller events are switched in
// step, because pads opened as controllers report through them.
int s12_JoystickEventState(int state) {
    if (state >= 0) padsWanted = state != 0;
    SDL_GameControllerEventState(state);
    return SDL_JoystickEventState(state);
}

// ---- Files ----

S12_RWops* s12_RWFromFile(const char* file, const char* mode) { return (S12_RWops*)SDL_RWFromFile(file, mode); }

// Returns the sample buffer, which the caller hands to s12_FreeWAV, or null with spec untouched.
// The spec is copied field by field because the two records are separate types.
Uint8* s12_LoadWAV(const char* file, S12_AudioSpec* spec, Uint8** buf, Uint32* len) {
    SDL_AudioSpec got;
    if (!SDL_LoadWAV(file, &got, buf, len)) return nullptr;
    *spec = S12_AudioSpec{got.freq, got.format, got.channels, got.silence, got.samples, got.padding,
                          got.size, got.callback, got.userdata};
    return *buf;
}

void s12_FreeWAV(Uint8* buf) { SDL_FreeWAV(buf); }
