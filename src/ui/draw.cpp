/*
 * Turns text, pictures, menu items and the starfield into pixels, mostly on assets.screen. Text is
 * rendered to a temporary surface, copied through blitWhole and blitRegion, and freed again. A
 * page change runs closeDoors, a full draw of the new page, then openDoors, which depends on that
 * order because it copies the finished screen. The menus state tells drawMenuPage what to show,
 * and the global backdrop moves one step each time drawBackdrop is called. A missing picture or
 * font leaves a gap rather than stopping the draw.
 */
#include "ui/draw.h"

#include <SDL_gfxPrimitives.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>

#include "app/assets.h"
#include "platform/platform.h"
#include "ui/pages.h"

// Shared by all pages and the game. Changing its area leaves the particles alone; drawBackdrop
// respawns those that fall outside.
Backdrop backdrop;

namespace {

const SDL_Color colourOf(Uint8 r, Uint8 g, Uint8 b) {
    SDL_Color c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.unused = 0;
    return c;
}

// Null covers a missing font as well as null or empty text. Otherwise the caller owns the surface
// and has to free it.
SDL_Surface* renderWith(TTF_Font* font, const char* text, Uint8 r, Uint8 g, Uint8 b) {
    if (!font || !text || !text[0]) return nullptr;
    return TTF_RenderText_Blended(font, text, colourOf(r, g, b));
}

// Renders, places at (x, y) and releases.
void drawWith(TTF_Font* font, SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g,
              Uint8 b) {
    if (!s) return;
    SDL_Surface* t = renderWith(font, text, r, g, b);
    if (!t) return;
    blitWhole(t, s, x, y);
    SDL_FreeSurface(t);
}

}  // namespace

void drawTextSmall(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    // Each size has its own fixed vertical offset: 2 here, 14 for huge text and 3 for large
    // numbers. Code that blits a rendered text itself has to add the offset to line up.
    drawWith(assets.fontSmall, s, text, x, y + 2, r, g, b);
}

void drawTextMedium(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    drawWith(assets.fontMedium, s, text, x, y + 2, r, g, b);
}

void drawTextLarge(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    drawWith(assets.fontLarge, s, text, x, y + 2, r, g, b);
}

void drawTextHuge(SDL_Surface* s, const char* text, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    drawWith(assets.fontHuge, s, text, x, y + 14, r, g, b);
}

void drawTextCentredMedium(SDL_Surface* s, const char* text, int y, Uint8 r, Uint8 g, Uint8 b) {
    if (!s) return;
    // Rendered here rather than through drawWith, because x depends on the finished width.
    SDL_Surface* t = renderWith(assets.fontMedium, text, r, g, b);
    if (!t) return;
    blitWhole(t, s, centredX(t->w), y + 2);
    SDL_FreeSurface(t);
}

void drawNumberSmall(SDL_Surface* s, int n, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    // Sixteen bytes hold the longest int, "-2147483648", with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    drawWith(assets.fontSmall, s, buf, x, y + 2, r, g, b);
}

void drawNumberLarge(SDL_Surface* s, int n, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    drawWith(assets.fontLarge, s, buf, x, y + 3, r, g, b);
}

SDL_Surface* renderTextMedium(const char* text, Uint8 r, Uint8 g, Uint8 b) {
    return renderWith(assets.fontMedium, text, r, g, b);
}

SDL_Surface* renderNumberMedium(int n, Uint8 r, Uint8 g, Uint8 b) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    return renderWith(assets.fontMedium, buf, r, g, b);
}

int textWidthLarge(const char* text) {
    // Measures by rendering and throwing the result away, so the colour does not matter but each
    // call costs a full render.
    SDL_Surface* t = renderWith(assets.fontLarge, text, 255, 255, 255);
    if (!t) return 0;
    int w = t->w;
    SDL_FreeSurface(t);
    return w;
}

int textWidthHuge(const char* text) {
    SDL_Surface* t = renderWith(assets.fontHuge, text, 255, 255, 255);
    if (!t) return 0;
    int w = t->w;
    SDL_FreeSurface(t);
    return w;
}

int textWidthSmall(const char* text) {
    SDL_Surface* t = renderWith(assets.fontSmall, text, 255, 255, 255);
    if (!t) return 0;
    int w = t->w;
    SDL_FreeSurface(t);
    return w;
}

void drawTextCentredSmall(SDL_Surface* s, const char* text, int y, Uint8 r, Uint8 g, Uint8 b) {
    if (!s) return;
    SDL_Surface* t = renderWith(assets.fontSmall, text, r, g, b);
    if (!t) return;
    blitWhole(t, s, centredX(t->w), y + 2);
    SDL_FreeSurface(t);
}

// Assumes a 320-pixel screen: width 100 gives 110, and a text of 330 gives -5, cut equally on both
// sides.
int centredX(int width) { return (320 - width) / 2; }

void putPixel(SDL_Surface* s, int x, int y, Uint32 colour) {
    if (!s) return;
    SDL_Rect r;
    r.x = (Sint16)x;
    r.y = (Sint16)y;
    r.w = 1;
    r.h = 1;
    // SDL clips the fill, so coordinates off the surface draw nothing; drawBackdrop relies on this
    // for neighbours past the right or bottom edge.
    SDL_FillRect(s, &r, colour);
}

void blendBox(SDL_Surface* s, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 colour, Uint8 alpha) {
    // The loop below works on 16-bit pixels, so a surface of any other depth is left unchanged.
    if (!s || s->format->BytesPerPixel != 2) return;
    int left = x1 < 0 ? 0 : x1;
    int top = y1 < 0 ? 0 : y1;
    // The corners belong to the box, so the last usable column is w - 1 and not w.
    int right = x2 >= s->w ? s->w - 1 : x2;
    int bottom = y2 >= s->h ? s->h - 1 : y2;
    if (right < left || bottom < top) return;
    const Uint32 masks[4] = {s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->Amask};
    // Locked only after the early returns, so none of them can leave the surface locked.
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    for (int y = top; y <= bottom; ++y) {
        // pitch counts bytes, so the row is found with a byte pointer before the cast to 16-bit
        // pixels.
        Uint16* row = (Uint16*)((Uint8*)s->pixels + y * s->pitch);
        for (int x = left; x <= right; ++x) {
            Uint32 p = row[x];
            Uint32 out = 0;
            // Each channel is mixed in place under its mask, without shifting it down. A surface
            // without alpha has an Amask of 0, which adds nothing.
            for (Uint32 m : masks) {
                Uint32 pm = p & m;
                Uint32 cm = colour & m;
                // Unsigned wrap-around is intended: the mask drops the borrowed bits.
                Uint32 d = (Uint32)alpha * (cm - pm);
                // Traced for a 5-bit channel in the lowest bits, going from 31 to 0 at alpha 150:
                // 150 * -31 = -4650, which shifted by 8 acts as -19, and 31 - 19 = 12.
                out |= m & (pm + (d >> 8));
            }
            row[x] = (Uint16)out;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void outlineBox(SDL_Surface* s, int x1, int y1, int x2, int y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (!s) return;
    rectangleRGBA(s, (Sint16)x1, (Sint16)y1, (Sint16)x2, (Sint16)y2, r, g, b, a);
}

void blitRegion(SDL_Surface* src, SDL_Surface* dst, int sx, int sy, int dx, int dy, int w, int h) {
    if (!src || !dst) return;
    SDL_Rect from;
    from.x = (Sint16)sx;
    from.y = (Sint16)sy;
    from.w = (Uint16)w;
    from.h = (Uint16)h;
    SDL_Rect to;
    to.x = (Sint16)dx;
    to.y = (Sint16)dy;
    to.w = (Uint16)w;
    to.h = (Uint16)h;
    // SDL uses only the position of the target rectangle, clips the copy and writes the clipped
    // result back into it, hence the local copy.
    SDL_BlitSurface(src, &from, dst, &to);
}

void blitWhole(SDL_Surface* picture, SDL_Surface* dst, int x, int y) {
    if (!picture) return;
    blitRegion(picture, dst, 0, 0, x, y, picture->w, picture->h);
}

void clearScreen() {
    if (assets.screen) SDL_FillRect(assets.screen, nullptr, palette.black);
}

void presentFrame() {
    // The frame is still drawn: the screen of a checked game is the watched one's.
    if (assets.screen && !platform::unseen) SDL_Flip(assets.screen);
    platform::frameWait();
}

void closeDoors(int page) {
    SDL_Surface* s = assets.screen;
    // Nine frames: the left door moves from -160 to 0 while the right one mirrors it from 320 to
    // 160.
    for (int o = -160; o <= 0; o += 20) {
        blitWhole(assets.doorLeft, s, o, 0);
        blitWhole(assets.doorRight, s, 160 - o, 0);
        presentFrame();
    }
    // The back buffer shows them closed too, so a dialog drawn next sits on closed doors.
    blitWhole(assets.doorLeft, s, 0, 0);
    blitWhole(assets.doorRight, s, 160, 0);
    // Changed only once the doors are shut; the caller then draws the new page behind them.
    menus.page = (uint8_t)page;
}

void openDoors() {
    menus.item = 0;
    SDL_Surface* s = assets.screen;
    SDL_Surface* snapshot = nullptr;
    if (s) {
        // The doors are painted onto the screen itself, so every step first restores the page from
        // this copy. Without it the doors would leave trails.
        snapshot = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, s->format->BitsPerPixel,
                                        s->format->Rmask, s->format->Gmask, s->format->Bmask,
                                        s->format->Amask);
        if (snapshot) SDL_BlitSurface(s, nullptr, snapshot, nullptr);
    }
    // Eleven frames. The last still paints the doors at -150 and 310, so the page's next full draw
    // has to clear what is left of them.
    for (int o = 0; o >= -150; o -= 15) {
        blitWhole(snapshot, s, 0, 0);
        blitWhole(assets.doorLeft, s, o, 0);
        blitWhole(assets.doorRight, s, 160 - o, 0);
        presentFrame();
    }
    if (snapshot) SDL_FreeSurface(snapshot);
}

void drawMenuItem(SDL_Surface* surface, const MenuItem& item) {
    char text[40];
    // Names are indexed from min: with min 1, value 2 takes valueNames[1]. A value outside the
    // range is shown as a number instead of reading past the names.
    if (item.showValue && item.valueNames && item.value >= item.min && item.value <= item.max)
        std::snprintf(text, sizeof text, "%s%s", item.label, item.valueNames[item.value - item.min]);
    else if (item.showValue)
        std::snprintf(text, sizeof text, "%s%d", item.label, (int)item.value);
    else
        std::snprintf(text, sizeof text, "%s", item.label);
    // drawTextLarge adds 2, so the text's top lands at y + 6.
    drawTextLarge(surface, text, item.x, item.y + 4, 255, 255, 255);
}

void drawPageTitle(SDL_Surface* surface, const char* text) {
    MenuItem title;
    title.label = text;
    title.width = textWidthLarge(text);
    title.x = centredX(title.width);
    title.y = 2;
    // The bar goes first, since blending it over the text would tint the letters.
    drawItemHighlight(surface, title);
    drawMenuItem(surface, title);
}

void drawItemHighlight(SDL_Surface* surface, const MenuItem& item) {
    if (!surface) return;
    // Rows y + 3 to y + 24 make 22, the height of the pointers; the left pointer ends at x - 3,
    // right beside the bar's first column.
    blendBox(surface, (Sint16)(item.x - 2), (Sint16)(item.y + 3), (Sint16)(item.x + item.width),
             (Sint16)(item.y + 24), SDL_MapRGB(surface->format, 0, 0, 160), 150);
    blitRegion(assets.pointerLeft, surface, 0, 0, item.x - 24, item.y + 3, 22, 22);
    blitRegion(assets.pointerRight, surface, 0, 0, item.x + item.width, item.y + 3, 22, 22);
}

void drawMenuPage() {
    Menu& page = menus.pages[menus.page];
    // Brings the selection into range, wrapping at both ends, even when there is no screen to draw
    // on.
    if (menus.item > page.lastIndex)
        menus.item = 0;
    else if (menus.item < 0)
        menus.item = page.lastIndex;

    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawItemHighlight(s, page.items[menus.item]);
    for (int i = 0; i <= page.lastIndex && i < 7; ++i) drawMenuItem(s, page.items[i]);
    if (menus.page == PausePage) {
        const char* banner = "|| Paused ||";
        drawTextLarge(s, banner, centredX(textWidthLarge(banner)), 23, 255, 255, 255);
    } else {
        blitWhole(assets.logo, s, 103, 0);
    }
}

void showMenuPage(int page) {
    closeDoors(page);
    menus.item = 0;
    drawMenuPage();
    openDoors();
}

void setBackdropFullScreen() {
    // New particles start at depth 100, so a spread of 16000 by 12000 projects to 160 by 120
    // either side of the centre, which is the whole area.
    backdrop.spreadX = 16000;
    backdrop.spreadY = 12000;
    backdrop.centreX = 160;
    backdrop.centreY = 120;
    backdrop.width = 320;
    backdrop.height = 240;
}

void setBackdropBoardArea() {
    backdrop.spreadX = 12000;
    backdrop.spreadY = 12000;
    backdrop.centreX = 120;
    backdrop.centreY = 120;
    backdrop.width = 240;
    backdrop.height = 240;
}

void spawnParticle(Particle& p) {
    p.speed = rand() % 2 + 1;
    // Gives -spreadX to spreadX - 1, so at full screen a new particle lands between columns 0 and
    // 319.
    p.x = rand() % (2 * backdrop.spreadX) - backdrop.spreadX;
    p.y = rand() % (2 * backdrop.spreadY) - backdrop.spreadY;
    p.depth = 100;
    p.kind = rand() % 6 + 1;
}

void addParticles(int n) {
    // One particle for every five pixels at most: 15360 for the full screen, 11520 for the board
    // area.
    int capacity = backdrop.width * backdrop.height / 5;
    if (capacity > BackdropCapacity) capacity = BackdropCapacity;
    int target = backdrop.count + (n > 0 ? n : 0);
    if (target > capacity) target = capacity;
    for (int i = backdrop.count; i < target; ++i) spawnParticle(backdrop.particles[i]);
    // count can exceed the capacity after the area has shrunk; target is then lower, and the
    // particles already there are kept.
    if (target > backdrop.count) backdrop.count = target;
}

void refillBackdrop(int n) {
    // Emptying first makes addParticles respawn from slot 0 instead of adding to the old field.
    backdrop.count = 0;
    addParticles(n);
}

void drawBackdrop() {
    SDL_Surface* s = assets.screen;
    for (int i = 0; i < backdrop.count; ++i) {
        Particle& p = backdrop.particles[i];
        p.depth -= p.speed;
        // Must come before the divisions: a particle at depth 1 with speed 2 reaches -1 and is put
        // back to 100, so depth is never 0 below.
        if (p.depth <= 0) spawnParticle(p);
        // Dividing by a shrinking depth drives particles outward: x = 8000 shows at column 240 at
        // depth 100 and reaches 320, out of view, at depth 50.
        int sx = p.x / p.depth + backdrop.centreX;
        int sy = p.y / p.depth + backdrop.centreY;
        // Column 0 and row 0 count as outside, so the neighbours at sx - 1 and sy - 1 stay on the
        // surface. A respawned particle is not drawn until the next call.
        if (!(0 < sx && sx < backdrop.width) || !(0 < sy && sy < backdrop.height)) {
            spawnParticle(p);
            continue;
        }
        Uint32 c = palette.kind[p.kind >= 1 && p.kind <= 6 ? p.kind : 1];
        putPixel(s, sx, sy, c);
        // Particles grow as they come nearer: one pixel at first, three from depth 82 and a
        // five-pixel cross from 49.
        if (p.depth <= 82) {
            putPixel(s, sx, sy - 1, c);
            putPixel(s, sx - 1, sy, c);
        }
        if (p.depth <= 49) {
            putPixel(s, sx + 1, sy, c);
            putPixel(s, sx, sy + 1, c);
        }
    }
}
