// SDL_ttf 2.0, SDL_image 1.2, SDL_mixer 1.2 and the SDL_gfx parts the game
// calls, on SDL2_ttf, SDL2_image and SDL2_mixer.
#include "sdl12_internal.h"

#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstring>
#include <string>
#include <utility>

using namespace sdl12;

namespace {

// Serves the font, picture, sound and frame-pacing calls by casting S12 handles to the SDL2
// libraries' types and forwarding them. Fonts and chunks are the SDL2 objects under another type,
// while music is a record of its own, because its loading may have to wait for a device. Pictures
// and rendered text come back through wrap, so the caller frees them with s12_FreeSurface.
// Outlines are plotted pixel by pixel into the wrapped surface, and the frame-rate functions keep
// their state in the caller's manager.
TTF_Font* font2(const S12_Font* f) { return (TTF_Font*)f; }

// SDL_ttf 2.0's text image is ascent - descent + 1 rows high for every string.
int oldHeight(TTF_Font* f) { return TTF_FontAscent(f) - TTF_FontDescent(f) + 1; }

}  // namespace

// ---- Fonts ----

int s12_TTF_Init() { return TTF_Init(); }
int s12_TTF_WasInit() { return TTF_WasInit(); }
void s12_TTF_Quit() { TTF_Quit(); }
S12_Font* s12_TTF_OpenFont(const char* file, int ptsize) { return (S12_Font*)TTF_OpenFont(file, ptsize); }
void s12_TTF_CloseFont(S12_Font* f) { TTF_CloseFont(font2(f)); }
// Gives the height of the text images made here, not SDL2_ttf's own figure: ascent 12 and descent
// -3 make 12 + 3 + 1 = 16.
int s12_TTF_FontHeight(const S12_Font* f) { return oldHeight(font2(f)); }
int s12_TTF_FontAscent(const S12_Font* f) { return TTF_FontAscent(font2(f)); }
int s12_TTF_FontDescent(const S12_Font* f) { return TTF_FontDescent(font2(f)); }
int s12_TTF_FontLineSkip(const S12_Font* f) { return TTF_FontLineSkip(font2(f)); }
char* s12_TTF_FontFaceFamilyName(const S12_Font* f) { return (char*)TTF_FontFaceFamilyName(font2(f)); }

// Takes the width from SDL2_ttf but the fixed height from oldHeight, to agree with the rendered
// image. Either pointer may be null, and both targets stay untouched on failure.
int s12_TTF_SizeText(S12_Font* f, const char* text, int* w, int* h) {
    int width = 0, height = 0;
    if (TTF_SizeText(font2(f), text, &width, &height) != 0) return -1;
    if (w) *w = width;
    if (h) *h = oldHeight(font2(f));
    return 0;
}

int s12_TTF_GlyphMetrics(S12_Font* f, Uint16 ch, int* minx, int* maxx, int* miny, int* maxy, int* advance) {
    return TTF_GlyphMetrics(font2(f), ch, minx, maxx, miny, maxy, advance);
}

S12_Surface* s12_TTF_RenderText_Blended(S12_Font* font, const char* text, S12_Color fg) {
    TTF_Font* f = font2(font);
    if (!f || !text) return nullptr;
    // The colour's fourth byte is unused in 1.2, so full opacity is passed instead of whatever
    // that byte holds.
    SDL_Surface* drawn = TTF_RenderText_Blended(f, text, SDL_Color{fg.r, fg.g, fg.b, 255});
    if (!drawn) return nullptr;
    // SDL2_ttf grows its image upwards for glyphs that rise above the ascent;
    // 2.0 cut those rows off. Crop or pad to 2.0's rows so text lands where it did.
    int ascent = TTF_FontAscent(f);
    int dy = 0;
    // Finds how far the tallest glyph rises above the ascent. With ascent 12 and a glyph whose
    // maxy is 14, dy becomes 2 and the two top rows are skipped below. The bytes are read unsigned
    // so that codes from 128 up do not turn negative.
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        int minx, maxx, miny, maxy, advance;
        if (TTF_GlyphMetrics32(f, *c, &minx, &maxx, &miny, &maxy, &advance) == 0 && maxy - ascent > dy)
            dy = maxy - ascent;
    }
    int height = oldHeight(f);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, drawn->w, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) {
        SDL_FreeSurface(drawn);
        return nullptr;
    }
    // The text's colour with alpha 0, so padded rows are invisible when blended.
    const Uint32 clear = (Uint32)fg.r << 16 | (Uint32)fg.g << 8 | fg.b;
    SDL_LockSurface(drawn);
    for (int r = 0; r < height; ++r) {
        Uint32* to = (Uint32*)((Uint8*)out->pixels + r * out->pitch);
        // With height 16 and dy 2, an image of 17 rows gives rows 2 to 16 to the first 15 rows,
        // and the last is padding.
        int from = r + dy;
        // Both images have the same width and 4 bytes per pixel, but their pitches may differ, so
        // the copy goes row by row.
        if (from < drawn->h) std::memcpy(to, (Uint8*)drawn->pixels + from * drawn->pitch, 4 * (size_t)drawn->w);
        else
            for (int x = 0; x < out->w; ++x) to[x] = clear;
    }
    SDL_UnlockSurface(drawn);
    SDL_FreeSurface(drawn);
    SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_BLEND);
    return wrap(out);
}

// ---- Pictures ----

S12_Surface* s12_IMG_Load(const char* file) { return wrap(IMG_Load(file)); }

// ---- Sound ----

namespace {

// SDL_mixer 1.2 loads music with no audio device open; SDL2_mixer only once
// one is. Music asked for before that is loaded when it is first played.
struct Music {
    std::string file;
    // Null until the music is really loaded; from then on this record owns it.
    Mix_Music* loaded;
};

// Stands in for a load while no device is open, so that a missing or unknown file fails at once
// and not at its first play. It judges by the first four bytes alone.
bool looksLikeMusic(const char* file) {
    SDL_RWops* rw = SDL_RWFromFile(file, "rb");
    if (!rw) return false;
    char magic[4] = {};
    size_t got = SDL_RWread(rw, magic, 1, 4);
    SDL_RWclose(rw);
    if (got == 4 && (std::memcmp(magic, "OggS", 4) == 0 || std::memcmp(magic, "RIFF", 4) == 0)) return true;
    sdl12::fail("Unrecognized audio format");
    return false;
}

// Mix_QuerySpec returns how often the device was opened, 0 when it is closed; the three values are
// thrown away.
bool mixerOpen() {
    int frequency, channels;
    Uint16 format;
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

}  // namespace


int s12_Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    return Mix_OpenAudio(frequency, format, channels, chunksize);
}
void s12_Mix_CloseAudio() { Mix_CloseAudio(); }
int s12_Mix_QuerySpec(int* frequency, Uint16* format, int* channels) {
    return Mix_QuerySpec(frequency, format, channels);
}
// SDL2_mixer divides by its number of channels, which is 0 with no device.
int s12_Mix_Volume(int channel, int volume) { return mixerOpen() ? Mix_Volume(channel, volume) : 0; }
int s12_Mix_VolumeMusic(int volume) { return Mix_VolumeMusic(volume); }
// Without a device only the name is kept, so the file must still be in place when the music is
// first played.
S12_Music* s12_Mix_LoadMUS(const char* file) {
    if (!file) return nullptr;
    Mix_Music* loaded = nullptr;
    if (mixerOpen()) {
        loaded = Mix_LoadMUS(file);
        if (!loaded) return nullptr;
    } else if (!looksLikeMusic(file)) {
        return nullptr;
    }
    return (S12_Music*)new Music{file, loaded};
}

void s12_Mix_FreeMusic(S12_Music* music) {
    Music* m = (Music*)music;
    if (!m) return;
    // Music that was deferred and never played has nothing loaded to free.
    if (m->loaded) Mix_FreeMusic(m->loaded);
    delete m;
}

int s12_Mix_PlayMusic(S12_Music* music, int loops) {
    Music* m = (Music*)music;
    if (!m) return -1;
    // A late load that fails leaves loaded null, so the next call tries again.
    if (!m->loaded) m->loaded = Mix_LoadMUS(m->file.c_str());
    return m->loaded ? Mix_PlayMusic(m->loaded, loops) : -1;
}

int s12_Mix_HaltMusic() { return Mix_HaltMusic(); }
int s12_Mix_PlayingMusic() { return Mix_PlayingMusic(); }
S12_Chunk* s12_Mix_LoadWAV_RW(S12_RWops* src, int freesrc) {
    return (S12_Chunk*)Mix_LoadWAV_RW((SDL_RWops*)src, freesrc);
}
void s12_Mix_FreeChunk(S12_Chunk* chunk) { Mix_FreeChunk((Mix_Chunk*)chunk); }
int s12_Mix_PlayChannelTimed(int channel, S12_Chunk* chunk, int loops, int ticks) {
    return Mix_PlayChannelTimed(channel, (Mix_Chunk*)chunk, loops, ticks);
}
int s12_Mix_HaltChannel(int channel) { return mixerOpen() ? Mix_HaltChannel(channel) : 0; }
int s12_Mix_Playing(int channel) { return mixerOpen() ? Mix_Playing(channel) : 0; }

// ---- SDL_gfx ----

namespace {

// One pixel of an outline: written when opaque, otherwise moved towards the
// colour by alpha/256 in each channel, as SDL_gfx blends.
void plot(S12_Surface* dst, int x, int y, Uint32 colour, Uint8 alpha) {
    SDL_Surface* s = inner(dst);
    const SDL_Rect& clip = s->clip_rect;
    // Clipping each pixel lets s12_rectangleRGBA pass coordinates that lie outside the surface.
    if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h) return;
    Uint8* p = (Uint8*)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 old = 0;
    switch (s->format->BytesPerPixel) {
        case 1: old = *p; break;
        case 2: old = *(Uint16*)p; break;
        case 4: old = *(Uint32*)p; break;
        default: return;
    }
    Uint32 out = colour;
    // An indexed pixel is a palette number and cannot be mixed, so it is written whole at any
    // alpha.
    if (alpha != 255 && s->format->BytesPerPixel > 1) {
        const Uint32 masks[4] = {s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->Amask};
        out = 0;
        for (Uint32 m : masks) {
            Uint32 pm = old & m, cm = colour & m;
            // When the new channel is smaller, the unsigned difference wraps and the mask removes
            // the excess. Blue going from 200 to 100 at alpha 128 gives 200 - 50 = 150.
            out |= m & (pm + (((cm - pm) * alpha) >> 8));
        }
    }
    switch (s->format->BytesPerPixel) {
        case 1: *p = (Uint8)out; break;
        case 2: *(Uint16*)p = (Uint16)out; break;
        case 4: *(Uint32*)p = out; break;
    }
}

}  // namespace

// Takes the corners in any order and draws both end rows and columns: x from 2 to 5 covers four
// columns.
int s12_rectangleRGBA(S12_Surface* dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                      Uint8 a) {
    if (!dst) return -1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Uint32 colour = s12_MapRGBA(dst->format, r, g, b, a);
    if (SDL_MUSTLOCK(inner(dst)) && SDL_LockSurface(inner(dst)) != 0) return -1;
    // The top and bottom rows whole, the sides between them: no pixel twice.
    for (int x = x1; x <= x2; ++x) {
        plot(dst, x, y1, colour, a);
        // A pixel plotted twice at partial alpha would be blended twice and stand out, so a
        // one-row rectangle draws its row once.
        if (y2 != y1) plot(dst, x, y2, colour, a);
    }
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
        plot(dst, x1, y, colour, a);
        if (x2 != x1) plot(dst, x2, y, colour, a);
    }
    if (SDL_MUSTLOCK(inner(dst))) SDL_UnlockSurface(inner(dst));
    return 0;
}

void s12_initFramerate(S12_FPSmanager* m) {
    m->framecount = 0;
    m->rate = 30;
    m->rateticks = 1000.0f / 30.0f;
    m->baseticks = SDL_GetTicks();
    m->lastticks = m->baseticks;
}

int s12_setFramerate(S12_FPSmanager* m, Uint32 rate) {
    if (rate < 1 || rate > 200) return -1;
    // The count restarts but the base stays, so with an old base the next delay finds its frame
    // late and starts a new one.
    m->framecount = 0;
    m->rate = rate;
    m->rateticks = 1000.0f / (float)rate;
    return 0;
}

int s12_getFramerate(S12_FPSmanager* m) { return m ? (int)m->rate : -1; }

Uint32 s12_framerateDelay(S12_FPSmanager* m) {
    if (!m) return 0;
    if (m->baseticks == 0) s12_initFramerate(m);
    // Each frame is due a whole number of rate periods after the base; a
    // frame that is late starts a new base instead of rushing to catch up.
    ++m->framecount;
    Uint32 now = SDL_GetTicks();
    // Unsigned subtraction stays right when the tick counter wraps. The time is taken before any
    // sleep.
    Uint32 passed = now - m->lastticks;
    m->lastticks = now;
    // Counting from the base keeps rounding from adding up. At rate 50 with base 1000, frame 3 is
    // due at 1060: a call at 1052 sleeps 8 ms, one at 1065 returns at once and sets a new base.
    Uint32 due = m->baseticks + (Uint32)((float)m->framecount * m->rateticks);
    if (now <= due) {
        SDL_Delay(due - now);
    } else {
        m->framecount = 0;
        m->baseticks = SDL_GetTicks();
    }
    return passed;
}
