/*
 * Holds which keys and which pad button work each console control, changes that map, and turns it
 * into text and back. Rows are kept under two rules: a key or pad button belongs to one control at
 * a time, and a row's keys are packed to the front with SDLK_UNKNOWN behind them. Lookups rely on
 * both. bindKey, bindPad and clearControl change single entries and report the result in a
 * BindOutcome. keyMapText writes names that readKeyMapText can read; after reading, the latter
 * gives default keys back to needed controls left without one. keyMap is the map shared with the
 * pad code.
 */
#include "platform/keymap.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

// The order of the lines in keyMapText, which differs from the button numbers that index names. A
// control left out here would not be written.
const int controlOrder[ControlCount] = {
    BtnUp,   BtnDown, BtnLeft, BtnRight, BtnUpLeft, BtnUpRight, BtnDownLeft,
    BtnDownRight, BtnA, BtnB, BtnX, BtnY, BtnL, BtnR, BtnStart, BtnSelect, BtnClick,
    BtnVolUp, BtnVolDown, BtnHint};

namespace {

// By button number.
const char* const names[ControlCount] = {
    "UP",    "UPLEFT", "LEFT", "DOWNLEFT", "DOWN",  "DOWNRIGHT", "RIGHT",
    "UPRIGHT", "START", "SELECT", "L",      "R",     "A",         "B",
    "X",     "Y",      "VOLUP", "VOLDOWN", "CLICK", "HINT"};

// Without these the game cannot be played or left.
const int needKeys[] = {BtnStart, BtnA, BtnUp, BtnDown, BtnLeft, BtnRight};

// Slots not named in a row of the table below are zero, which is SDLK_UNKNOWN, an empty slot.
struct DefaultKeys {
    int control;
    SDLKey keys[KeysPerControl];
};
// Enter needs no place here: it stays A while no row takes it (controlForKey).
const DefaultKeys defaultKeys[] = {
    {BtnUp, {SDLK_UP}},         {BtnDown, {SDLK_DOWN}},       {BtnLeft, {SDLK_LEFT}},
    {BtnRight, {SDLK_RIGHT}},   {BtnUpLeft, {SDLK_KP7}},      {BtnUpRight, {SDLK_KP9}},
    {BtnDownLeft, {SDLK_KP1}},  {BtnDownRight, {SDLK_KP3}},   {BtnA, {SDLK_a, SDLK_SPACE}},
    {BtnB, {SDLK_b}},           {BtnX, {SDLK_x}},             {BtnY, {SDLK_y}},
    {BtnL, {SDLK_l}},           {BtnR, {SDLK_r}},             {BtnStart, {SDLK_ESCAPE}},
    {BtnSelect, {SDLK_TAB}},    {BtnClick, {SDLK_c}},         {BtnHint, {SDLK_h}},
    {BtnVolUp, {SDLK_PLUS, SDLK_EQUALS}}, {BtnVolDown, {SDLK_MINUS}}};

// SDL's game-controller buttons 0 to 14 by position on the console: A is the
// left face button, B the right, X the bottom, Y the top; 11 to 14 the d-pad.
const int positionalPad[][2] = {
    {BtnX, 0}, {BtnB, 1}, {BtnA, 2}, {BtnY, 3}, {BtnSelect, 4}, {BtnStart, 6}, {BtnClick, 7},
    {BtnL, 9}, {BtnR, 10}, {BtnUp, 11}, {BtnDown, 12}, {BtnLeft, 13}, {BtnRight, 14}};

// Looking at the first slot is enough because rows are packed to the front.
bool holdsKey(const KeyMap& map, int control) { return map.keys[control][0] != SDLK_UNKNOWN; }

// Packs the row in place: {a, space} without a becomes {space, SDLK_UNKNOWN}. kept never runs
// ahead of i, so no key is overwritten before it is read.
void dropKey(KeyMap& map, int control, SDLKey key) {
    SDLKey* row = map.keys[control];
    int kept = 0;
    for (int i = 0; i < KeysPerControl; ++i)
        if (row[i] != key) row[kept++] = row[i];
    while (kept < KeysPerControl) row[kept++] = SDLK_UNKNOWN;
}

// Must not be asked for SDLK_UNKNOWN, which would match the first empty slot; the callers rule it
// out beforehand.
int keyOwner(const KeyMap& map, SDLKey key) {
    for (int c = 0; c < ControlCount; ++c)
        for (SDLKey k : map.keys[c])
            if (k == key) return c;
    return -1;
}

bool needsKey(int control) {
    for (int c : needKeys)
        if (c == control) return true;
    return false;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a])) ++a;
    while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool sameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

// "pad 7" as 7; -1 when the field is not a pad button, -2 when its number is
// not one.
int padField(const std::string& field) {
    // "PAD 7" counts too, as case is ignored. A lone "pad" is too short and goes on to be tried as
    // a key name.
    if (field.size() < 4 || !sameName(field.substr(0, 3), "pad") || field[3] != ' ') return -1;
    std::string digits = trimmed(field.substr(4));
    // At most three digits, so atoi cannot overflow; the limit itself is tested below.
    if (digits.empty() || digits.size() > 3) return -2;
    for (char c : digits)
        if (!std::isdigit((unsigned char)c)) return -2;
    int n = std::atoi(digits.c_str());
    return n < PadButtonLimit ? n : -2;
}

}  // namespace

// preparePads and setPadLayout replace this with the map for the layout in use.
KeyMap keyMap = defaultKeyMap(false);

const char* controlName(int control) {
    return control >= 0 && control < ControlCount ? names[control] : "?";
}

// Case is ignored, so "start" finds START.
int controlNamed(const char* name) {
    for (int c = 0; c < ControlCount; ++c)
        if (sameName(name, names[c])) return c;
    return -1;
}

KeyMap defaultKeyMap(bool padsByPosition) {
    KeyMap map;
    for (int c = 0; c < ControlCount; ++c) {
        for (SDLKey& k : map.keys[c]) k = SDLK_UNKNOWN;
        map.pad[c] = NoPadButton;
    }
    for (const DefaultKeys& d : defaultKeys)
        for (int i = 0; i < KeysPerControl; ++i) map.keys[d.control][i] = d.keys[i];
    // By position, pad button 0 becomes X and 2 becomes A; controls missing from the table, such
    // as the diagonals, keep NoPadButton.
    if (padsByPosition) {
        for (const auto& p : positionalPad) map.pad[p[0]] = p[1];
    } else {
        // The console's own numbering: each button is its own number.
        for (int c = 0; c < ButtonCount; ++c) map.pad[c] = c;
    }
    return map;
}

// Folds a keypad key into its main twin. controlForKey, bindKey and readFields all pass keys
// through here, so both keys act as one and the map need hold only the main one. The keypad digits
// stay keys of their own.
SDLKey sameKey(SDLKey key) {
    switch (key) {
        case SDLK_KP_ENTER: return SDLK_RETURN;
        case SDLK_KP_PLUS: return SDLK_PLUS;
        case SDLK_KP_MINUS: return SDLK_MINUS;
        default: return key;
    }
}

int controlForKey(const KeyMap& map, SDLKey key, bool menuKeys) {
    key = sameKey(key);
    // With menuKeys, Escape and Enter have fixed meanings whatever the map says: if Enter is bound
    // to B, it is A here and B otherwise. Without menuKeys the map goes first and the fixed
    // meanings below serve only while no row holds the key.
    if (menuKeys && key == SDLK_ESCAPE) return BtnStart;
    if (menuKeys && key == SDLK_RETURN) return BtnA;
    if (key == SDLK_UNKNOWN) return -1;
    int owner = keyOwner(map, key);
    if (owner >= 0) return owner;
    if (key == SDLK_ESCAPE) return BtnStart;
    if (key == SDLK_RETURN) return BtnA;
    return -1;
}

int controlForPad(const KeyMap& map, int padButton) {
    // Negative numbers are turned away before the scan, so they cannot match a control without a
    // pad button.
    if (padButton < 0) return -1;
    for (int c = 0; c < ControlCount; ++c)
        if (map.pad[c] == padButton) return c;
    return -1;
}

bool reservedKey(SDLKey key) { return key == SDLK_ESCAPE || key == SDLK_F11; }

// Puts the key first in the control's row. An outcome returned without a result set means that
// nothing changed: bad input, or the key is already first.
BindOutcome bindKey(KeyMap& map, int control, SDLKey key) {
    BindOutcome out;
    key = sameKey(key);
    if (control < 0 || control >= ControlCount || key == SDLK_UNKNOWN) return out;
    SDLKey* row = map.keys[control];
    int owner = keyOwner(map, key);
    if (owner == control && row[0] == key) return out;
    if (owner >= 0 && owner != control) {
        // Tried on a copy, so a refusal leaves the map as it was. Giving the up arrow to B is
        // refused while it is UP's only key, and starved then names UP.
        KeyMap after = map;
        dropKey(after, owner, key);
        if (needsKey(owner) && !holdsKey(after, owner)) {
            out.result = BindResult::Refused;
            out.starved = owner;
            return out;
        }
        map = after;
        out.from = owner;
    }
    // A key already in the row only moves to the front: {a, space} given space becomes {space, a}
    // and nothing is lost. A new key q makes it {q, a}, and space is reported in pushedOut.
    if (owner == control) {
        dropKey(map, control, key);
    } else {
        out.pushedOut = row[KeysPerControl - 1];
    }
    for (int i = KeysPerControl - 1; i > 0; --i) row[i] = row[i - 1];
    row[0] = key;
    out.result = BindResult::Bound;
    return out;
}

BindOutcome bindPad(KeyMap& map, int control, int padButton) {
    BindOutcome out;
    if (control < 0 || control >= ControlCount || padButton < 0 || padButton >= PadButtonLimit) return out;
    if (map.pad[control] == padButton) return out;
    int owner = controlForPad(map, padButton);
    // Unlike a key, a pad button can be taken from any control, since only keys are counted as
    // needed.
    if (owner >= 0) {
        map.pad[owner] = NoPadButton;
        out.from = owner;
    }
    map.pad[control] = padButton;
    out.result = BindResult::Bound;
    return out;
}

BindOutcome clearControl(KeyMap& map, int control) {
    BindOutcome out;
    if (control < 0 || control >= ControlCount) return out;
    // An empty row is no change, and is tested before the refusal, so a needed control is refused
    // only if it holds something.
    if (!holdsKey(map, control) && map.pad[control] == NoPadButton) return out;
    if (needsKey(control)) {
        out.result = BindResult::Refused;
        out.starved = control;
        return out;
    }
    for (SDLKey& k : map.keys[control]) k = SDLK_UNKNOWN;
    map.pad[control] = NoPadButton;
    out.result = BindResult::Bound;
    return out;
}

// Reports the first one in the order of needKeys; the repair loop in readKeyMapText calls it until
// it gives -1.
int controlWithoutKey(const KeyMap& map) {
    for (int c : needKeys)
        if (!holdsKey(map, c)) return c;
    return -1;
}

std::string keyName(SDLKey key) {
    const char* name = SDL_GetKeyName(key);
    return name ? name : "";
}

SDLKey keyNamed(const std::string& name) {
    if (name.empty()) return SDLK_UNKNOWN;
    for (int k = SDLK_FIRST + 1; k < SDLK_LAST; ++k) {
        const char* n = SDL_GetKeyName((SDLKey)k);
        // SDL gives "unknown key" to codes that have no name; without this test that text would be
        // read as the first such code.
        if (n && sameName(name, n) && !sameName(name, "unknown key")) return (SDLKey)k;
    }
    return SDLK_UNKNOWN;
}

std::string keyLabel(SDLKey key) {
    std::string name = keyName(key);
    // "[7]" becomes "keypad 7". The length test leaves the plain bracket keys to the table below.
    // These labels are for display: keyMapText uses keyName, as keyNamed reads only SDL's names.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return "keypad " + name.substr(1, name.size() - 2);
    static const struct {
        const char* name;
        const char* label;
    } words[] = {{";", "semicolon"}, {"<", "less"},     {">", "greater"}, {"*", "asterisk"},
                 {"[", "left bracket"}, {"]", "right bracket"}, {"~", "tilde"}, {"{", "left brace"},
                 {"`", "backquote"}};
    for (const auto& w : words)
        if (name == w.name) return w.label;
    return name;
}

std::string keyMapText(const KeyMap& map) {
    std::string text =
        "# Troka's controls: each console button, up to two keys (SDL's names) and a pad button\n";
    // With the default keys and pads by position a line reads "A = a, space, pad 2". A control
    // with nothing still gets its line, "VOLUP =", which empties that row when read back.
    for (int c : controlOrder) {
        text += names[c];
        text += " =";
        const char* sep = " ";
        for (SDLKey k : map.keys[c]) {
            if (k == SDLK_UNKNOWN) continue;
            text += sep + keyName(k);
            sep = ", ";
        }
        if (map.pad[c] != NoPadButton) text += sep + std::string("pad ") + std::to_string(map.pad[c]);
        text += "\n";
    }
    return text;
}

namespace {

struct Row {
    SDLKey keys[KeysPerControl] = {SDLK_UNKNOWN, SDLK_UNKNOWN};
    int keyCount = 0;
    int pad = NoPadButton;
};

// One line's fields after the "=": keys and at most one pad button, split at
// ", " (a comma alone is the comma key). False with why set when unreadable.
bool readFields(const std::string& fields, Row& row, char* why, size_t size) {
    size_t at = 0;
    while (at < fields.size()) {
        // Searching from at + 1 gives the field at least one character, so a comma can be a key:
        // ",, pad 5" splits into "," and "pad 5".
        size_t end = fields.find(", ", at + 1);
        if (end == std::string::npos) end = fields.size();
        std::string field = trimmed(fields.substr(at, end - at));
        at = end + 2;
        if (field.empty()) {
            std::snprintf(why, size, "an empty name");
            return false;
        }
        int pad = padField(field);
        if (pad == -2) {
            std::snprintf(why, size, "'%.40s' is no pad button from 0 to %d", field.c_str(), PadButtonLimit - 1);
            return false;
        }
        if (pad >= 0) {
            if (row.pad != NoPadButton) {
                std::snprintf(why, size, "more than one pad button");
                return false;
            }
            row.pad = pad;
            continue;
        }
        // Folding comes before the test for repeats, so "return, enter" is one key and takes one
        // slot.
        SDLKey key = sameKey(keyNamed(field));
        if (key == SDLK_UNKNOWN) {
            std::snprintf(why, size, "no key is named '%.40s'", field.c_str());
            return false;
        }
        bool twice = false;
        for (int i = 0; i < row.keyCount; ++i) twice = twice || row.keys[i] == key;
        if (twice) continue;
        if (row.keyCount == KeysPerControl) {
            std::snprintf(why, size, "more than %d keys", KeysPerControl);
            return false;
        }
        row.keys[row.keyCount++] = key;
    }
    return true;
}

}  // namespace

// Rows without a line of their own keep what map held on entry. The result counts lines skipped,
// not the repairs made at the end.
int readKeyMapText(const std::string& text, KeyMap& map, LineComplaint complain, void* context) {
    int skipped = 0;
    int number = 0;
    size_t at = 0;
    char why[120];
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++number;
        if (line.empty() || line[0] == '#') continue;
        // The first '=' is the separator, as no control's name contains one; "VOLUP = +, ="
        // therefore still gives the equals key.
        size_t eq = line.find('=');
        // The fields are gathered aside and reach the map only if the whole line was good, so a
        // bad line changes nothing.
        Row row;
        int control = -1;
        why[0] = '\0';
        if (eq == std::string::npos) {
            std::snprintf(why, sizeof why, "no '=' after the button's name");
        } else if ((control = controlNamed(trimmed(line.substr(0, eq)).c_str())) < 0) {
            std::snprintf(why, sizeof why, "no console button is named '%.40s'",
                          trimmed(line.substr(0, eq)).c_str());
        } else {
            readFields(trimmed(line.substr(eq + 1)), row, why, sizeof why);
        }
        if (why[0]) {
            ++skipped;
            if (complain) complain(number, why, context);
            continue;
        }
        // The line says all the row holds; what it names leaves other rows.
        for (SDLKey& k : map.keys[control]) k = SDLK_UNKNOWN;
        // The later line wins: after "A = b" and then "B = b" the key is B's and A has none, which
        // the loop at the end mends.
        for (int i = 0; i < row.keyCount; ++i) {
            int owner = keyOwner(map, row.keys[i]);
            if (owner >= 0) dropKey(map, owner, row.keys[i]);
            map.keys[control][i] = row.keys[i];
        }
        int padOwner = controlForPad(map, row.pad);
        if (padOwner >= 0) map.pad[padOwner] = NoPadButton;
        map.pad[control] = row.pad;
    }
    const KeyMap defaults = defaultKeyMap(false);
    // Each turn restores one needed control. This ends because no two controls share a default
    // key, so a restored row is not robbed by a later turn.
    for (int c; (c = controlWithoutKey(map)) >= 0;) {
        // Last first, so that they end in their own order.
        for (int i = KeysPerControl - 1; i >= 0; --i) {
            SDLKey k = defaults.keys[c][i];
            if (k == SDLK_UNKNOWN) continue;
            int owner = keyOwner(map, k);
            // Taken away directly, since bindKey would refuse to strip a needed control of its
            // last key. If A held only the up arrow and UP had none, UP gets it back here and A
            // gets its own keys on a later turn.
            if (owner >= 0) dropKey(map, owner, k);
            bindKey(map, c, k);
        }
        if (complain) {
            std::snprintf(why, sizeof why, "%s had no key; it has its own again", names[c]);
            // Line number 0 marks a message that belongs to no line of the text.
            complain(0, why, context);
        }
    }
    return skipped;
}

}  // namespace platform
