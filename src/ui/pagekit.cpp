/*
 * Gives pages one way to read input and a few shared drawing helpers. Each frame a page calls
 * pageFrame once, then nextPress until it returns false; pageWait is a complete example. nextPress
 * first hands out queued events as presses, then moves the volume and gives the repeats of held
 * directions once. The PageReader carries held directions and a closed window from frame to frame.
 */
#include "ui/pagekit.h"

#include "app/assets.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pages.h"

namespace {

// Which act a button that is not a direction stands for.
PageAct actOf(int button) {
    switch (button) {
        case BtnA:
        case BtnClick:
            return PageChoose;
        case BtnB:
        case BtnStart:
        case BtnX:
        case BtnY:
            return PageBack;
        default:
            return PageOther;
    }
}

// Expects a direction button: anything other than up, down or left comes out as right.
PageAct directionAct(int button) {
    if (button == BtnUp) return PageUp;
    if (button == BtnDown) return PageDown;
    if (button == BtnLeft) return PageLeft;
    return PageRight;
}

// Every page as the menus: the volume moves each frame a volume button is
// held, with no upper limit here, unlike play (which the grid keeps).
void volumeFrame(const PageReader& r) {
    int step = playInput.volumeStep;
    if (step == 0) return;
    if (r.playVolume) {
        stepVolume(step);
        return;
    }
    // Both volumes are held at 0 separately: a volume of 2 with a step of -5 would be -3 and is
    // stored as 0.
    settings.volume += step;
    if (settings.volume < 0) settings.volume = 0;
    settings.buttonVolume += step;
    if (settings.buttonVolume < 0) settings.buttonVolume = 0;
    applyVolume();
}

}  // namespace

// Must run before each frame's nextPress calls: while repeatAsked is still set, nextPress reads no
// events. Held directions and quit are left alone.
void pageFrame(PageReader& r, const char* screen, ButtonSet answers, bool menuKeys) {
    platform::screenInput = {screen, answers, menuKeys};
    r.repeatAsked = false;
    r.repeatUp = r.repeatRight = 0;
    r.pressed = false;
}

namespace {

// Text typed before the event just read (or before the queue ran dry) first.
void takeTyped(PageReader& r) {
    // Without a handler the characters stay with the platform.
    if (!r.typed) return;
    for (char c; platform::takeTyped(&c);) r.typed(c);
}

}  // namespace

bool nextPress(PageReader& r, PagePress* p) {
    // Once the window has closed, every read says so: each page on the way
    // out leaves.
    if (r.quit) {
        *p = {PageQuit, -1};
        return true;
    }
    SDL_Event e;
    // Once the queue has run dry, later calls in the same frame skip reading, so a page's loop
    // over nextPress comes to an end.
    while (!r.repeatAsked) {
        int got = platform::pollEvent(&e);
        // Before got is checked, so text is passed on even when no event follows it, and letters
        // typed ahead of a press arrive before it.
        takeTyped(r);
        if (!got) break;
        if (e.type == SDL_QUIT) {
            r.quit = true;
            *p = {PageQuit, -1};
            return true;
        }
        if (e.type == SDL_JOYBUTTONUP) {
            int b = e.jbutton.button;
            if (b == BtnVolUp || b == BtnVolDown)
                playInput.volumeStep = 0;
            else
                releaseHeld(r.held, b);
            continue;
        }
        if (e.type != SDL_JOYBUTTONDOWN) continue;
        // Set for any button going down, including the volume and track buttons, which never come
        // back as presses.
        r.pressed = true;
        int b = e.jbutton.button;
        if (holdForPress(r.held, b)) {
            *p = {directionAct(b), b};
            return true;
        }
        switch (b) {
            case BtnL:
            case BtnR:
                if (r.tracks) playRandomTrack();
                continue;
            case BtnVolUp:
                playInput.volumeStep = PageVolumeStep;
                continue;
            case BtnVolDown:
                playInput.volumeStep = -PageVolumeStep;
                continue;
            default:
                *p = {actOf(b), b};
                return true;
        }
    }
    if (!r.repeatAsked) {
        // The queue is empty: the frame's held directions repeat once, up
        // before down and right before left, as the menus always took them.
        r.repeatAsked = true;
        volumeFrame(r);
        if (repeatDue(r.held)) {
            r.repeatUp = r.held.up ? 1 : r.held.down ? -1 : 0;
            r.repeatRight = r.held.right ? 1 : r.held.left ? -1 : 0;
        }
    }
    // One repeat per call: with up and right both held, this call gives PageUp, the next
    // PageRight, and the one after returns false.
    if (r.repeatUp) {
        *p = {r.repeatUp > 0 ? PageUp : PageDown, r.repeatUp > 0 ? BtnUp : BtnDown};
        r.repeatUp = 0;
        return true;
    }
    if (r.repeatRight) {
        *p = {r.repeatRight > 0 ? PageRight : PageLeft, r.repeatRight > 0 ? BtnRight : BtnLeft};
        r.repeatRight = 0;
        return true;
    }
    return false;
}

// Drops repeats still waiting in this frame too, or one could arrive after the directions were
// forgotten.
void forgetHeld(PageReader& r) {
    r.held = HeldDirections{};
    r.repeatUp = r.repeatRight = 0;
}

// True when over() says so, false when the player goes back or the window closes. over() is asked
// before drawing, so a wait that has already ended draws nothing. Other presses are read and
// dropped.
bool pageWait(PageReader& r, const char* screen, const std::function<bool()>& over,
              const std::function<void()>& draw) {
    while (!over()) {
        draw();
        presentFrame();
        pageFrame(r, screen, buttonBit(BtnB) | buttonBit(BtnStart) | buttonBit(BtnX) | buttonBit(BtnY));
        PagePress p;
        while (nextPress(r, &p))
            if (p.act == PageBack || p.act == PageQuit) return false;
    }
    return true;
}

void drawPageFrame(const char* title) {
    clearScreen();
    drawBackdrop();
    if (assets.screen) drawPageTitle(assets.screen, title);
}

void drawRowBar(int y, int height) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    // With y 84 and height 18 the bar runs from 85 to 102, so the next row's bar starts at 103
    // without overlapping.
    blendBox(s, 8, (Sint16)(y + 1), 311, (Sint16)(y + height), SDL_MapRGB(s->format, 0, 0, 160), 150);
}

void drawPageItem(const char* label, int y, bool current) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    // A temporary item borrows the menus' drawing; the highlight goes first so the label lies on
    // top of it.
    MenuItem item;
    item.label = label;
    item.width = textWidthLarge(label);
    item.x = centredX(item.width);
    item.y = y;
    if (current) drawItemHighlight(s, item);
    drawMenuItem(s, item);
}

void drawPageFoot(const char* hint, const char* waiting, const std::string& line, bool bad) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    drawTextCentredMedium(s, hint, 198, 200, 200, 200);
    // The waiting text takes the place of the line while there is one. A bad line drops green and
    // blue to 96, which turns it red.
    if (waiting)
        drawTextCentredMedium(s, waiting, 218, 255, 255, 0);
    else if (!line.empty())
        drawTextCentredMedium(s, line.c_str(), 218, 255, bad ? 96 : 255, bad ? 96 : 255);
}
