// What every menu-like page shares: the console's buttons read as a page's
// actions, waiting for something while frames go on, and the page's frame.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

#include "app/controls.h"
#include "platform/buttons.h"

// What a press means on a page. L and R (another track) and the volume
// buttons are taken care of by the reader and never reach the page.
enum PageAct : int {
    PageUp,
    PageDown,
    PageLeft,
    PageRight,
    PageChoose,  // A, the click
    PageBack,    // B, START, X, Y
    PageOther,   // SELECT, the hint button...: the page may take it by button
    PageQuit     // the window closed
};

struct PagePress {
    PageAct act = PageOther;
    int button = -1;
};

// One page's reading: its held directions outlive the frame.
struct PageReader {
    HeldDirections held;
    bool quit = false;
    // A button went down this frame, whichever (the menus' idle clock).
    bool pressed = false;
    // Text typed on a keyboard, in order with the presses; null: not read.
    std::function<void(char)> typed;
    // Set by pageFrame, spent by nextPress: the held directions' repeat step.
    bool repeatAsked = false;
    int repeatUp = 0, repeatRight = 0;  // -1, 0 or +1
    // The challenge grid keeps play's volume (0..200) and leaves L and R alone.
    bool playVolume = false;
    bool tracks = true;
};

// Volume and menu pages: the step a held volume button makes each frame.
constexpr int PageVolumeStep = 2;

// The start of a frame's reading: says what the screen answers. menuKeys:
// Escape and Enter are START and A whatever the key map says.
void pageFrame(PageReader& r, const char* screen, ButtonSet answers, bool menuKeys = true);
// Each press of the frame in order, then the held directions' repeat;
// false when the frame has nothing more. After the window closed: PageQuit,
// every time. A press runs what it means before
// the next is read, so a page that opens another hands it the rest.
bool nextPress(PageReader& r, PagePress* p);
// A held direction let go elsewhere (a game, a page opened over this one).
void forgetHeld(PageReader& r);

// Frames drawn with draw until over() is true. Any back button (or the window
// closing: r.quit) stops waiting: false.
bool pageWait(PageReader& r, const char* screen, const std::function<bool()>& over,
              const std::function<void()>& draw);

// ---- The page's frame ----

// Backdrop and title: the start of a page's picture.
void drawPageFrame(const char* title);
// The bar under a chosen row from y to y + height.
void drawRowBar(int y, int height);
// A centred item in the large font, highlighted when current.
void drawPageItem(const char* label, int y, bool current);
// The hint, or what the page waits for, or its last answer.
void drawPageFoot(const char* hint, const char* waiting, const std::string& line, bool bad);
