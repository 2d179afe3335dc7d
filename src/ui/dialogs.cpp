/*
 * Puts modal panels over whatever the screen shows and blocks until a button answers. A panel is
 * drawn and flipped once; after that a loop announces the expected buttons in
 * platform::screenInput, empties the event queue and waits out the frame. The yes/no dialogs have
 * a loop of their own, while showOk and the fatal screen share waitForButton. showBlokSet ends on
 * the fatal screen when pictures cannot be loaded, and that screen does not return.
 */
#include "ui/dialogs.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "app/assets.h"
#include "app/controls.h"
#include "platform/platform.h"
#include "ui/draw.h"

namespace {

// Draws the panel for a message and a hint (and an extra line under them)
// and flips it on screen.
void drawPanel(const char* message, const char* hint, const char* extra = nullptr) {
    SDL_Surface* s = assets.screen;
    SDL_Surface* m = renderTextMedium(message, 255, 255, 255);
    SDL_Surface* h = renderTextMedium(hint, 255, 255, 255);
    int mw = m ? m->w : 0;
    int hw = h ? h->w : 0;
    // The wider text sets the width, plus 3 pixels on each side: texts of 100 and 80 give a box of
    // 106 at x = 107.
    int w = mw <= hw ? hw + 6 : mw + 6;
    int x = centredX(w);
    blendBox(s, (Sint16)x, 101, (Sint16)(x + w), 138, palette.black, 150);
    outlineBox(s, x + 1, 102, x + w - 1, 137, 255, 255, 255, 255);
    // Shares its sides and bottom with the frame above, which leaves the hint in a compartment of
    // its own under the message.
    outlineBox(s, x + 1, 120, x + w - 1, 137, 255, 255, 255, 255);
    blitWhole(m, s, x + 3, 105);
    // Aligned to the right edge, while the message starts at the left.
    blitWhole(h, s, x + w - hw - 2, 122);
    if (extra) {
        SDL_Surface* t = renderTextMedium(extra, 255, 255, 255);
        int tw = t ? t->w + 6 : 0;
        int ex = centredX(tw);
        // The extra line gets its own centred box directly below, with a width independent of the
        // main panel.
        blendBox(s, (Sint16)ex, 138, (Sint16)(ex + tw), 156, palette.black, 150);
        outlineBox(s, ex + 1, 138, ex + tw - 1, 155, 255, 255, 255, 255);
        blitWhole(t, s, ex + 3, 140);
        if (t) SDL_FreeSurface(t);
    }
    if (s) SDL_Flip(s);
    if (m) SDL_FreeSurface(m);
    if (h) SDL_FreeSurface(h);
}

}  // namespace

// Without a watch line SELECT is ignored, so only 1 and 0 can come back.
int askYesNo(const char* text) { return askYesNoOrSelect(text, nullptr); }

int askYesNoOrSelect(const char* text, const char* watchLine) {
    drawPanel(text, "; < :Yes   > * :No", watchLine);
    for (;;) {
        platform::screenInput = {"yes/no dialog", ChoiceButtons};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            // A quit request counts as No, so the caller does not go ahead with what it asked
            // about.
            if (e.type == SDL_QUIT) return 0;
            if (e.type == SDL_JOYBUTTONDOWN) {
                int b = e.jbutton.button;
                if (b == BtnA || b == BtnB || b == BtnClick) return 1;
                if (b == BtnStart || b == BtnX || b == BtnY) return 0;
                // SELECT answers only when its line was drawn; otherwise the press is ignored.
                if (b == BtnSelect && watchLine) return 2;
            } else if (e.type == SDL_JOYBUTTONUP) {
                // The dialog takes releases out of the queue, so it has to pass them on to the
                // held-button state itself.
                clearHeldForRelease(e.jbutton.button);
            }
        }
        // Empty polls wait for the next frame instead of spinning.
        platform::frameWait();
    }
}

int showOk(const char* text) {
    // The result is 1 whichever button closes the panel, although the hint names only some.
    drawPanel(text, "; < :OK");
    waitForButton();
    return 1;
}

// Returns the number of the first button pressed other than volume, and leaves later events in the
// queue for the caller.
int waitForButton() {
    for (;;) {
        platform::screenInput = {"button wait", AllButtons & ~VolumeButtons};
        SDL_Event e;
        while (platform::pollEvent(&e)) {
            if (e.type == SDL_JOYBUTTONDOWN) {
                int b = e.jbutton.button;
                if (b == BtnVolUp) {
                    // Only notes the step; the volume changes below, once per pass, for as long as
                    // the step stays set.
                    playInput.volumeStep = 3;
                } else if (b == BtnVolDown) {
                    playInput.volumeStep = -3;
                } else {
                    return b;
                }
            } else if (e.type == SDL_JOYBUTTONUP) {
                releaseButton(e.jbutton.button);
            }
        }
        // One volume step per frame while a volume key is held.
        if (playInput.volumeStep != 0) stepVolume(playInput.volumeStep);
        platform::frameWait();
    }
}

void showBlokSet(int set) {
    // Without a screen no pictures are loaded, and a set already loaded is not read again.
    if (assets.screen && assets.blokSet != set)
        if (const char* missing = loadBlokSetPictures(set, true)) showFatalScreen(missing);
}

void showFatalScreen(const char* missing) {
    // Written before the headless exit, so the file is named there too.
    if (missing) std::fprintf(stderr, "troka: missing or unreadable file: %s\n", missing);
    // Headless (--verify) nobody is there to press a button.
    if (platform::unseen) std::exit(2);
    SDL_Surface* s = assets.screen;
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    blitWhole(assets.logo, s, 103, 0);
    // The text lines are placed from the logo's height; 66 stands in when the logo itself could
    // not be loaded.
    int h = assets.logo ? assets.logo->h : 66;
    drawTextCentredMedium(s, "Missing or Corrupted files!", h, 255, 255, 255);
    drawTextCentredMedium(s, "Troka failed to load.", h + 20, 255, 255, 255);
    drawTextCentredMedium(s, "Help: see README.md of the Troka project", h + 60, 255, 255, 255);
    drawTextCentredMedium(s, "For a new copy", h + 80, 255, 255, 255);
    drawTextCentredMedium(s, "Press any button to exit", h + 140, 255, 255, 255);
    if (s) SDL_Flip(s);
    waitForButton();
    quitProgram();
}
