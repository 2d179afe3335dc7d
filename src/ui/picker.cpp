/*
 * Runs a text-entry page for pad and keyboard, and a page showing a join code. pickText and
 * pickTextAgain go through pick, which copies the caller's string into a Picker for runPicker's
 * loop. That loop draws, presents and reads a frame, sending pad presses to pickerPress and
 * keyboard characters to typed, until done or gaveUp is set. The caller's string is written back
 * only on done. drawPickerPage shares the drawing but reads no input.
 */
#include "ui/picker.h"

#include <cstdio>
#include <cstring>

#include "app/assets.h"
#include "app/controls.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/pagekit.h"
#include "ui/pages.h"

// The server takes these in names, and the game's font draws every one.
const char* const NameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-_!?";
const char* const CodeLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

constexpr int SlotsY = 84;
constexpr int SlotHeight = 30;
constexpr int LineY = 200;

// One run's working state. title and letters are borrowed pointers, so the strings behind them
// must outlive the run; text is a copy.
struct Picker {
    const char* title = "";
    const char* letters = "";
    int minLength = 0;
    int maxLength = 0;
    std::string text;
    // 0..text.size(): past the last letter it stands on an empty slot, or,
    // once every slot is typed full, on none.
    int cursor = 0;
    // The letter a new slot starts at.
    char last = 'A';
    std::string line;
    bool done = false;
    bool gaveUp = false;
};

int length(const Picker& p) { return (int)p.text.size(); }

void drawSlots(SDL_Surface* s, int maxLength, const std::string& text, int cursor) {
    if (maxLength < 1) maxLength = 1;
    // Slots share 300 pixels, at most 36 each with a gap of 3. Six letters would get 50 and are
    // cut to 36, a row of 213; twenty get 15, too narrow for the outlines and the large font.
    int pitch = 300 / maxLength;
    if (pitch > 36) pitch = 36;
    int width = pitch - 3;
    int left = centredX(pitch * maxLength - 3);
    for (int i = 0; i < maxLength; ++i) {
        int x = left + pitch * i;
        bool filled = i < (int)text.size();
        if (i == cursor) {
            blendBox(s, (Sint16)x, SlotsY, (Sint16)(x + width), SlotsY + SlotHeight, SDL_MapRGB(s->format, 0, 0, 160),
                     200);
            outlineBox(s, x, SlotsY, x + width, SlotsY + SlotHeight, 255, 255, 255, 255);
            // The pad's pictures: UP and DOWN turn this one.
            drawTextSmall(s, "[", x + width / 2 - 5, SlotsY - 18, 255, 255, 255);
            drawTextSmall(s, "~", x + width / 2 - 5, SlotsY + SlotHeight + 2, 255, 255, 255);
        } else if (filled && pitch >= 16) {
            outlineBox(s, x, SlotsY, x + width, SlotsY + SlotHeight, 140, 140, 200, 255);
        }
        if (!filled) {
            // A free slot shows its place.
            if (i != cursor)
                blendBox(s, (Sint16)(x + 2), SlotsY + SlotHeight - 2, (Sint16)(x + width - 2), SlotsY + SlotHeight - 1,
                         SDL_MapRGB(s->format, 255, 255, 255), 160);
            continue;
        }
        char one[2] = {text[i], 0};
        // Many narrow slots (an address) take the medium font.
        if (pitch >= 16) {
            drawTextLarge(s, one, x + (width - textWidthLarge(one)) / 2 + 1, SlotsY + 2, 255, 255, 255);
        } else if (SDL_Surface* t = renderTextMedium(one, 255, 255, 255)) {
            blitWhole(t, s, x + (width - t->w) / 2, SlotsY + 6);
            SDL_FreeSurface(t);
        }
    }
}

void drawPage(const char* title, int maxLength, const std::string& text, int cursor, const char* line) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, title);
    drawSlots(s, maxLength, text, cursor);
    drawTextCentredMedium(s, "[~ letter    {` move    > delete", 150, 200, 200, 200);
    drawTextCentredMedium(s, "; done    < back", 170, 200, 200, 200);
    if (line && line[0]) drawTextCentredMedium(s, line, LineY, 255, 255, 96);
}

void draw(const Picker& p) {
    // Once the last slot is typed the cursor equals maxLength, outside the row, so it is shown on
    // the last slot.
    drawPage(p.title, p.maxLength, p.text, p.cursor < p.maxLength ? p.cursor : p.maxLength - 1, p.line.c_str());
}

// strchr also finds the string's closing zero, so a zero character is turned away first. -1 means
// not in the alphabet.
int letterIndex(const Picker& p, char c) {
    const char* at = c ? std::strchr(p.letters, c) : nullptr;
    return at ? (int)(at - p.letters) : -1;
}

// Overwrites at the cursor, or appends when it stands past the end and a slot is free. Moving the
// cursor is left to the caller.
void put(Picker& p, char c) {
    if (p.cursor < length(p))
        p.text[p.cursor] = c;
    else if (length(p) < p.maxLength)
        p.text += c;
    p.last = c;
}

void turn(Picker& p, int step) {
    int count = (int)std::strlen(p.letters);
    if (count == 0 || p.maxLength == 0) return;
    if (p.cursor == length(p)) {
        // An empty slot starts where the last one left off.
        if (length(p) < p.maxLength) {
            put(p, p.last);
            return;
        }
        // Typing has filled the slots and left the cursor past them: step back so that the last
        // letter turns.
        --p.cursor;
    }
    int i = letterIndex(p, p.text[p.cursor]);
    // Adding count keeps the sum from going negative: with 26 letters, DOWN from index 0 gives 25
    // and UP from 25 gives 0. A letter outside the alphabet restarts at the first.
    i = i < 0 ? 0 : (i + step + count) % count;
    put(p, p.letters[i]);
}

// Stepping past the text fills the new slot at once: "AB" with the cursor on B, and B set last,
// becomes "ABB". On an empty slot or the last one nothing happens.
void moveRight(Picker& p) {
    if (p.cursor >= length(p)) return;
    if (p.cursor + 1 >= p.maxLength) return;
    ++p.cursor;
    if (p.cursor == length(p)) put(p, p.last);
}

void moveLeft(Picker& p) {
    if (p.cursor > 0) --p.cursor;
}

// The letter under the cursor, or the one before an empty slot.
void erase(Picker& p) {
    // From "AB" with the cursor on B, the first erase leaves "A" and an empty slot under the
    // cursor; the next steps back and takes the A.
    if (p.cursor == length(p)) {
        if (p.cursor == 0) return;
        --p.cursor;
    }
    p.text.erase((size_t)p.cursor, 1);
}

void typed(Picker& p, char c) {
    if (c == '\b') {
        // The letter before the cursor, as a keyboard's Backspace takes.
        if (p.cursor == 0) return;
        p.text.erase((size_t)p.cursor - 1, 1);
        --p.cursor;
        return;
    }
    // A code is upper case, an address lower: the other case is the same letter.
    if (letterIndex(p, c) < 0 && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    else if (letterIndex(p, c) < 0 && c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (letterIndex(p, c) < 0) return;
    // Typing on once every slot is full changes nothing.
    if (p.cursor == length(p) && length(p) == p.maxLength) return;
    // In the middle of the text this replaces a letter rather than inserting one.
    put(p, c);
    ++p.cursor;
    p.line.clear();
}

// Either sets done or leaves the reason in line and lets the loop go on. Equal limits are worded
// as one number: 6 and 6 give "6 letters, please".
void confirm(Picker& p) {
    int n = length(p);
    char need[48];
    if (n < p.minLength || n > p.maxLength) {
        if (p.minLength == p.maxLength)
            std::snprintf(need, sizeof need, "%d letters, please", p.maxLength);
        else
            std::snprintf(need, sizeof need, "%d to %d letters, please", p.minLength, p.maxLength);
        p.line = need;
        return;
    }
    if (p.text.front() == ' ' || p.text.back() == ' ') {
        p.line = "No space at either end";
        return;
    }
    p.done = true;
}

void pickerPress(Picker& p, const PagePress& press) {
    // A refusal stays up until some other press; confirm writes its own line.
    if (press.act != PageChoose) p.line.clear();
    switch (press.act) {
        case PageUp: turn(p, 1); break;
        case PageDown: turn(p, -1); break;
        case PageRight: moveRight(p); break;
        case PageLeft: moveLeft(p); break;
        case PageChoose: confirm(p); break;
        case PageQuit: p.gaveUp = true; break;
        case PageBack:
            // X deletes here; Y does nothing.
            if (press.button == BtnX) erase(p);
            if (press.button == BtnB || press.button == BtnStart) p.gaveUp = true;
            break;
        default: break;
    }
}

bool runPicker(Picker& p, bool doors) {
    // The start text is cut to length, then letters outside the alphabet become its first one.
    // With CodeLetters "ab1" turns into "AAA", as case is not folded here.
    if (length(p) > p.maxLength) p.text.resize((size_t)p.maxLength);
    for (char& c : p.text)
        if (letterIndex(p, c) < 0) c = p.letters[0];
    // The first slot shows a letter to turn.
    if (p.text.empty()) p.text = std::string(1, p.letters[0]);
    // The cursor opens on the last letter, so typing replaces that one first: "BOB" and a typed X
    // give "BOX".
    p.cursor = length(p) - 1;
    p.last = p.text.back();
    if (doors) {
        closeDoors(menus.page);
        draw(p);
        openDoors();
    }
    // Typing is on just while the loop runs; the loop has no early return, so the call after it
    // switches typing off again.
    platform::startTyping(true);
    PageReader reader;
    reader.typed = [&](char c) { typed(p, c); };
    while (!p.done && !p.gaveUp) {
        draw(p);
        presentFrame();
        // L and R are listed because the reader takes them for changing track; they do not reach
        // pickerPress.
        pageFrame(reader, "name entry", ChoiceButtons | DirectionButtons | buttonBit(BtnL) | buttonBit(BtnR));
        // nextPress relies on what pageFrame set up, so it comes after. Once a press ends the run,
        // the frame's remaining presses stay unread for whatever page follows.
        PagePress press;
        while (!p.done && !p.gaveUp && nextPress(reader, &press)) pickerPress(p, press);
    }
    platform::startTyping(false);
    return p.done;
}

bool pick(const char* title, const char* letters, int minLength, int maxLength, std::string* text, const char* line,
          bool doors) {
    // runPicker falls back on letters[0] and starts with at least one letter, so an empty alphabet
    // or no slots is refused here. text itself must not be null.
    if (!letters || !letters[0] || maxLength < 1) return false;
    Picker p;
    p.title = title ? title : "";
    p.letters = letters;
    p.minLength = minLength;
    p.maxLength = maxLength;
    p.text = *text;
    p.line = line ? line : "";
    // Giving up or closing the window returns before the copy back.
    if (!runPicker(p, doors)) return false;
    *text = p.text;
    return true;
}

void drawJoinCode(const char* code, const char* line) {
    SDL_Surface* s = assets.screen;
    if (!s) return;
    clearScreen();
    drawBackdrop();
    drawPageTitle(s, "Join Code");
    std::string text = code ? code : "";
    // The huge font takes six wide letters only in two rows.
    std::string rows[2] = {text, ""};
    int rowCount = 1;
    // Past 312 pixels the code is halved, the first row taking an odd letter: six give 3 and 3,
    // seven give 4 and 3. A single letter stays whole, as the second row would be empty.
    if (textWidthHuge(text.c_str()) > 312 && text.size() > 1) {
        rows[0] = text.substr(0, (text.size() + 1) / 2);
        rows[1] = text.substr((text.size() + 1) / 2);
        rowCount = 2;
    }
    int top = rowCount == 1 ? 60 : 22;
    for (int r = 0; r < rowCount; ++r) {
        int x = centredX(textWidthHuge(rows[r].c_str()));
        // drawTextHuge adds 14 to y; the font's tall line holds room above the letters.
        drawTextHuge(s, rows[r].c_str(), x, top + 82 * r, 255, 255, 255);
    }
    if (line && line[0]) drawTextCentredMedium(s, line, 196, 255, 255, 255);
    drawTextCentredMedium(s, "; <  done", 216, 200, 200, 200);
}

}  // namespace

void drawPickerPage(const char* title, int maxLength, const std::string& text, const char* line) {
    // Shorter text puts the cursor on the next free slot, full text on the last: of six slots,
    // four letters give index 4 and six give 5.
    int cursor = (int)text.size() < maxLength ? (int)text.size() : maxLength - 1;
    drawPage(title, maxLength, text, cursor, line);
}

bool pickText(const char* title, const char* letters, int minLength, int maxLength, std::string* text) {
    return pick(title, letters, minLength, maxLength, text, nullptr, true);
}

bool pickTextAgain(const char* title, const char* letters, int minLength, int maxLength, std::string* text,
                   const char* line) {
    return pick(title, letters, minLength, maxLength, text, line, false);
}

void showJoinCode(const char* code, const char* line) {
    closeDoors(menus.page);
    PageReader reader;
    bool leaving = false;
    bool first = true;
    while (!leaving) {
        drawJoinCode(code, line);
        // The first pass just draws the page for the doors to open on; from the second on, frames
        // are presented and read.
        if (first) {
            openDoors();
            first = false;
            continue;
        }
        presentFrame();
        pageFrame(reader, "join code", ChoiceButtons);
        PagePress press;
        while (!leaving && nextPress(reader, &press))
            leaving = press.act == PageChoose || press.act == PageBack || press.act == PageQuit;
    }
}

