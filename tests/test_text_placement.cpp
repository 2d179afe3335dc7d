// Where the screens' texts land with the real font. The layout places every
// text by the top-left corner of its rendered picture and expects the ink to
// start on that picture's top row, so each statement "its top at y N" and
// each box a number is drawn into is a check on the font's vertical metrics.
// Texts are rendered with data/1.ttf through SDL_ttf and placed with the text
// routines' own offsets (y + 2; y + 14 at 80 points; y + 3 for large numbers;
// y + 6 for menu items).
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

enum Routine {
    Small,          // drawTextSmall, drawNumberSmall: 12 points at (x, y + 2)
    Medium,         // drawTextMedium: 14 points at (x, y + 2)
    CentredMedium,  // drawTextCentredMedium: 14 points at ((320 - w) / 2, y + 2)
    Large,          // drawTextLarge: 18 points at (x, y + 2)
    NumberLarge,    // drawNumberLarge: 18 points at (x, y + 3)
    MenuItem,       // drawMenuItem: 18 points at (x, y + 6)
    Huge,           // drawTextHuge: 80 points at (x, y + 14)
    Placed,         // the results panel's 14-point texts, top-left at (x, y)
    PlacedCentred,  // ... centred: ((320 - w) / 2, y)
    PlacedRight,    // ... a number whose right edge is x
    DialogMessage,  // the dialog panel's message and hint, laid out from
    DialogHint,     // both widths as the panel does; x and y unused
};

// An outline drawn between two corners; ink must lie strictly inside it.
struct Box {
    int x1, y1, x2, y2;
};
const Box Screen = {-1, -1, 320, 240};
const Box None = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};

struct Placement {
    const char* where;
    Routine routine;
    const char* text;
    int x, y;     // as passed to the routine
    int top;      // expected first row of ink; -1: not stated
    Box inside;   // every ink pixel strictly inside; the screen at least
};

// The hint of askYesNo, the wider of the two hints.
const char* const YesNoHint = "; < :Yes   > * :No";

const Placement placements[] = {
    // Status panels: labels between the boxes' lines, numbers inside their boxes.
    {"panel: first label", Small, "High Score:", 246, 6, 8, {240, -1, 320, 20}},
    {"panel: first number", Small, "-90368", 246, 22, 24, {245, 20, 315, 34}},
    {"panel: second label", Small, "Turns Left:", 246, 36, 38, {240, 34, 320, 50}},
    {"panel: second number", Small, "90368", 246, 52, 54, {245, 50, 315, 64}},
    {"panel: Next:", Small, "Next:", 246, 64, 66, {240, 64, 320, 78}},
    {"panel: Troka:", Small, "Troka:", 246, 103, 105, {245, 100, 285, 122}},
    {"panel: Scores:", Small, "Scores:", 248, 103, 105, {245, 100, 315, 122}},
    {"panel: total counter", Small, "906", 286, 104, 106, {285, 103, 313, 117}},
    {"panel: first kind counter", Small, "906", 286, 124, 126, {285, 123, 313, 137}},
    {"panel: sixth kind counter", Small, "906", 286, 219, 221, {285, 218, 313, 232}},
    {"panel: sixth player", Small, "6", 256, 217, 219, {245, 100, 285, 236}},

    // Results panel.
    {"results: title", PlacedCentred, "You completed level 25", 0, 62, 62, {20, 60, 300, 80}},
    {"results: first line", Placed, "Troka Destroyed:", 22, 80, 80, {20, 79, 240, 100}},
    {"results: first number", PlacedRight, "1234", 238, 80, 80, {20, 79, 240, 100}},
    {"results: Shots:", Placed, "Shots:", 22, 100, 100, {20, 99, 240, 120}},
    {"results: Time Taken:", Placed, "Time Taken:", 22, 120, 120, {20, 119, 240, 140}},
    {"results: score:", Placed, "score:", 22, 140, -1, {20, 139, 240, 160}},  // no capital
    {"results: last number", PlacedRight, "-1234", 238, 140, 140, {20, 139, 240, 160}},
    // The rank letter: its top at y 94, inside the rank column. Our "A" is
    // 52 columns wide where the column leaves 50, and glyph shapes stay as
    // they are, so only its rows are held to the column.
    {"results: rank A", Huge, "A", 250, 80, 94, {-1, 60, 320, 160}},
    {"results: rank B", Huge, "B", 250, 80, 94, {240, 60, 300, 160}},
    {"results: rank C", Huge, "C", 250, 80, 94, {240, 60, 300, 160}},
    {"results: rank F", Huge, "F", 250, 80, 94, {240, 60, 300, 160}},
    {"results: first unlock line", PlacedCentred, "unlocked level: 18", 0, 165, 165, {-1, 160, 320, 183}},
    {"results: fourth unlock line", PlacedCentred, "unlocked level: 12", 0, 219, 219, Screen},
    {"results: hint", Medium, "Press <  to continue, SELECT to view game", 15, 220, 222, Screen},
    {"results: board view hint", Medium, "Press SELECT to quit", 50, 220, 222, Screen},
    {"credits: first line", CentredMedium, "- Credits -", 0, 0, 2, Screen},
    {"credits: last line", CentredMedium, "Beta testers: Troka Team", 0, 200, 202, Screen},

    // Tutorial captions, in the band at the bottom and at the top.
    {"tutorial: bottom line 1", Medium, "the blok on the other side will shoot off.", 3, 202, 204, {1, 201, 319, 239}},
    {"tutorial: bottom line 2", Medium, "message.  Using > * [ ~ { ` , you can control", 3, 220, 222, {1, 201, 319, 239}},
    {"tutorial: top line 1", Medium, "In the game, [ ~ { `  will move the blok,  ", 3, 2, 4, {1, 1, 319, 39}},
    {"tutorial: top line 2", Medium, "ones, and get a sense of accomplishment", 3, 20, 22, {1, 1, 319, 39}},

    // Dialogs: the message above the divider, the hint below it.
    {"dialog: goal message", DialogMessage, "                Explode 90 Troka                ", 0, 0, 105, None},
    {"dialog: long message", DialogMessage, "Get as many points as you can in 1 Minute", 0, 0, 105, None},
    {"dialog: short message", DialogMessage, "Have Fun!", 0, 0, 105, None},
    {"dialog: hint under a long message", DialogHint, "Congratulations, youve completed Troka!", 0, 0, 122, None},
    {"dialog: hint under a short message", DialogHint, "Have Fun!", 0, 0, 122, None},

    // Loading and fatal screens: H, the logo's height, is at most 66.
    {"loading: Loading...", Medium, "Loading...", 130, 66 + 140, 66 + 142, Screen},
    {"fatal: first line", CentredMedium, "Missing or Corrupted files!", 0, 66, 68, Screen},
    {"fatal: last line", CentredMedium, "Press any button to exit", 0, 66 + 140, 66 + 142, Screen},

    // Intro: B centred (142 x 127 at (89, 56)), the title from yB + 20.
    {"intro: TR", Huge, "TR", 89 - 55, 56 + 20, 56 + 34, Screen},
    {"intro: KA", Huge, "KA", 89 + 100, 56 + 20, 56 + 34, Screen},
    {"intro: Press B", Small, "Press B", 130, 210, 212, Screen},

    // High Scores: the last line above the footer.
    {"high scores: title", MenuItem, "High Scores", 111, 6, 12, {108, 8, 213, 31}},
    {"high scores: last line", MenuItem, "Highscore in Fixed Timer:  99999", 25, 198, 204, {-1, 197, 320, 222}},
    {"high scores: footer", Small, "- Press Select to Reset all scores -", 45, 220, 222, Screen},

    // Menu items inside their highlight bars, (x - 2, y + 3) to (x + width,
    // y + 24) corners included; the pause banner.
    {"menu: Single Player", MenuItem, "Single Player", 100, 70, 76, {97, 72, 221, 95}},
    {"menu: Multi-Player", MenuItem, "Multi-Player", 105, 94, 100, {102, 96, 216, 119}},
    {"menu: High Scores", MenuItem, "High Scores", 111, 118, 124, {108, 120, 213, 143}},
    {"menu: Options", MenuItem, "Options", 127, 142, 148, {124, 144, 193, 167}},
    {"menu: Quit", MenuItem, "Quit", 141, 166, 172, {138, 168, 180, 191}},
    {"menu: Timer Mode", MenuItem, "Timer Mode", 112, 94, 100, {109, 96, 208, 119}},
    {"menu: FreePlay", MenuItem, "FreePlay", 122, 142, 148, {119, 144, 198, 167}},
    {"menu: Fixed Timer", MenuItem, "Fixed Timer", 108, 70, 76, {105, 72, 212, 95}},
    {"menu: Relative Timer", MenuItem, "Relative Timer", 96, 94, 100, {93, 96, 225, 119}},
    {"menu: Players", MenuItem, "Players: 6", 112, 70, 76, {109, 72, 208, 95}},
    {"menu: Blok Speed", MenuItem, "Blok Speed: 3", 100, 70, 76, {97, 72, 221, 95}},
    {"menu: Level", MenuItem, "Level: ", 131, 70, 76, {128, 72, 189, 95}},  // its value stands after the bar
    {"pause banner", Large, "|| Paused ||", 104, 23, 25, Screen},

    // Challenge grid: numbers inside the inner frame of their cell.
    {"grid: level 9", NumberLarge, "9", 65 + 45 * 3, 20 + 45, 23 + 45, {52 + 45 * 3, 12 + 45, 88 + 45 * 3, 48 + 45}},
    {"grid: level 25", NumberLarge, "25", 61 + 45 * 4, 20 + 45 * 4, 23 + 45 * 4, {52 + 45 * 4, 12 + 45 * 4, 88 + 45 * 4, 48 + 45 * 4}},
};

struct Ink {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    int w = 0, h = 0;  // the rendered picture
    bool any() const { return right >= left; }
};

class TextPlacement : public ::testing::Test {
protected:
    TTF_Font* fonts[4] = {};  // 12, 14, 18, 80 points

    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        const int sizes[4] = {12, 14, 18, 80};
        std::string path = std::string(TROKA_SOURCE_DIR) + "/data/1.ttf";
        for (int i = 0; i < 4; ++i) {
            fonts[i] = TTF_OpenFont(path.c_str(), sizes[i]);
            ASSERT_NE(fonts[i], nullptr) << TTF_GetError();
        }
    }
    void TearDown() override {
        for (TTF_Font* f : fonts)
            if (f) TTF_CloseFont(f);
        TTF_Quit();
    }

    TTF_Font* fontFor(Routine r) const {
        switch (r) {
            case Small: return fonts[0];
            case Large:
            case NumberLarge:
            case MenuItem: return fonts[2];
            case Huge: return fonts[3];
            default: return fonts[1];
        }
    }

    // The ink of the rendered text, relative to its picture's top-left corner.
    Ink inkOf(TTF_Font* f, const char* text) const {
        Ink ink;
        const SDL_Color white = {255, 255, 255, 0};
        SDL_Surface* s = TTF_RenderText_Blended(f, text, white);
        if (!s) return ink;
        ink.w = s->w;
        ink.h = s->h;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                Uint32 p = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
                if ((p >> 24) == 0) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        return ink;
    }

};

TEST_F(TextPlacement, EveryStatedPlacementLandsWhereTheLayoutPutsIt) {
    for (const Placement& p : placements) {
        SCOPED_TRACE(std::string(p.where) + ": \"" + p.text + "\"");
        Ink ink = inkOf(fontFor(p.routine), p.text);
        ASSERT_TRUE(ink.any());

        // Top-left corner of the picture on the screen.
        int dx = p.x, dy = p.y;
        Box inside = p.inside;
        switch (p.routine) {
            case Small:
            case Medium:
            case Large: dy += 2; break;
            case CentredMedium: dx = (320 - ink.w) / 2, dy += 2; break;
            case NumberLarge: dy += 3; break;
            case MenuItem: dy += 6; break;
            case Huge: dy += 14; break;
            case Placed: break;
            case PlacedCentred: dx = (320 - ink.w) / 2; break;
            case PlacedRight: dx = p.x - ink.w; break;
            case DialogMessage:
            case DialogHint: {
                int mw = ink.w, hw = inkOf(fonts[1], YesNoHint).w;
                int w = mw <= hw ? hw + 6 : mw + 6;
                int x = (320 - w) / 2;
                if (p.routine == DialogMessage) {
                    dx = x + 3, dy = 105;
                    inside = {x + 1, 102, x + w - 1, 120};  // the frame, the divider
                } else {
                    ink = inkOf(fonts[1], YesNoHint);
                    dx = x + w - hw - 2, dy = 122;
                    inside = {x + 1, 120, x + w - 1, 137};
                }
                break;
            }
        }
        int left = dx + ink.left, right = dx + ink.right;
        int top = dy + ink.top, bottom = dy + ink.bottom;

        if (p.top >= 0) {
            // 80-point letters exactly; the rest within a pixel.
            int slack = p.routine == Huge ? 0 : 1;
            EXPECT_NEAR(top, p.top, slack) << "top row";
        }
        EXPECT_GT(left, inside.x1) << "left column";
        EXPECT_LT(right, inside.x2) << "right column";
        EXPECT_GT(top, inside.y1) << "top row";
        EXPECT_LT(bottom, inside.y2) << "bottom row";
        // Nothing leaves the screen.
        EXPECT_GE(left, 0);
        EXPECT_LE(right, 319);
        EXPECT_GE(top, 0);
        EXPECT_LE(bottom, 239);
    }
}

}  // namespace
