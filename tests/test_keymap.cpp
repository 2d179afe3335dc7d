// The player's controls: binding on the map, controls.cfg read over the
// defaults at start-up (damaged lines cost only themselves), and the Controls
// page through the real game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/savefile.h"
#include "engine/gamestate.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "scenario.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/menus.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The row as the file writes it: "A = a, space, pad 12".
std::string lineOf(const KeyMap& map, int control) {
    std::istringstream text(keyMapText(map));
    std::string line, name = std::string(controlName(control)) + " =";
    while (std::getline(text, line))
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' '))
            return line;
    return "";
}

// ---- Binding ----

enum Op { Key, Pad, Clear };
struct BindCase {
    const char* what;
    Op op;
    int control;
    int code;  // the key or the pad button
    BindResult result;
    int from, starved;
    // The rows afterwards (the defaults by the console's numbers).
    const char* row;
    const char* other;  // the row the key came from or was refused for
};

TEST(KeyMapBinding, BindMoveAndRefuse) {
    const BindCase cases[] = {
        {"new key goes first", Key, BtnB, SDLK_k, BindResult::Bound, -1, -1, "B = k, b, pad 13", nullptr},
        {"a third key pushes out the oldest", Key, BtnA, SDLK_k, BindResult::Bound, -1, -1,
         "A = k, a, pad 12", nullptr},
        {"a key moves from its row", Key, BtnX, SDLK_b, BindResult::Bound, BtnB, -1, "X = b, x, pad 14",
         "B = pad 13"},
        {"A keeps its other key", Key, BtnB, SDLK_SPACE, BindResult::Bound, BtnA, -1, "B = space, b, pad 13",
         "A = a, pad 12"},
        {"START's only key stays", Key, BtnB, SDLK_ESCAPE, BindResult::Refused, -1, BtnStart,
         "B = b, pad 13", "START = escape, pad 8"},
        {"a direction's only key stays", Key, BtnUp, SDLK_DOWN, BindResult::Refused, -1, BtnDown,
         "UP = up, pad 0", "DOWN = down, pad 4"},
        {"keypad Enter is Enter", Key, BtnY, SDLK_KP_ENTER, BindResult::Bound, -1, -1, "Y = return, y, pad 15",
         nullptr},
        {"keypad minus is minus, already there", Key, BtnVolDown, SDLK_KP_MINUS, BindResult::Unchanged, -1, -1,
         "VOLDOWN = -, pad 17", nullptr},
        {"the second key comes first", Key, BtnA, SDLK_SPACE, BindResult::Bound, -1, -1,
         "A = space, a, pad 12", nullptr},
        {"a pad button moves", Pad, BtnB, 12, BindResult::Bound, BtnA, -1, "B = b, pad 12", "A = a, space"},
        {"a new pad button", Pad, BtnHint, 21, BindResult::Bound, -1, -1, "HINT = h, pad 21", nullptr},
        {"no pad button past the limit", Pad, BtnHint, PadButtonLimit, BindResult::Unchanged, -1, -1, "HINT = h",
         nullptr},
        {"clearing a row", Clear, BtnY, 0, BindResult::Bound, -1, -1, "Y =", nullptr},
        {"START cannot be cleared", Clear, BtnStart, 0, BindResult::Refused, -1, BtnStart,
         "START = escape, pad 8", nullptr},
        {"nor LEFT", Clear, BtnLeft, 0, BindResult::Refused, -1, BtnLeft, "LEFT = left, pad 2", nullptr},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyMap map = defaultKeyMap(false);
        BindOutcome out = c.op == Key   ? bindKey(map, c.control, (SDLKey)c.code)
                          : c.op == Pad ? bindPad(map, c.control, c.code)
                                        : clearControl(map, c.control);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.from, c.from);
        EXPECT_EQ(out.starved, c.starved);
        EXPECT_EQ(lineOf(map, c.control), c.row);
        int other = c.from >= 0 ? c.from : c.starved;
        if (c.other) {
            EXPECT_EQ(lineOf(map, other), c.other);
        }
        EXPECT_EQ(controlWithoutKey(map), -1);
    }
}

// Escape and Enter mean START and A in menus whatever the map holds; in play
// they follow the map, and while it leaves them out they keep those meanings.
TEST(KeyMapBinding, EscapeAndEnterInMenusAndInPlay) {
    KeyMap map = defaultKeyMap(false);
    ASSERT_EQ(bindKey(map, BtnStart, SDLK_p).result, BindResult::Bound);
    ASSERT_EQ(bindKey(map, BtnStart, SDLK_o).result, BindResult::Bound);  // pushes Escape out
    ASSERT_EQ(bindKey(map, BtnX, SDLK_RETURN).result, BindResult::Bound);
    const struct {
        SDLKey key;
        bool menu;
        int button;
    } cases[] = {
        {SDLK_ESCAPE, false, BtnStart}, {SDLK_ESCAPE, true, BtnStart}, {SDLK_RETURN, false, BtnX},
        {SDLK_KP_ENTER, false, BtnX},   {SDLK_RETURN, true, BtnA},     {SDLK_KP_ENTER, true, BtnA},
        {SDLK_p, true, BtnStart},       {SDLK_a, false, BtnA},         {SDLK_q, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controlForKey(map, c.key, c.menu), c.button) << keyName(c.key) << (c.menu ? " in a menu" : "");
    ASSERT_EQ(bindKey(map, BtnB, SDLK_ESCAPE).result, BindResult::Bound);
    EXPECT_EQ(controlForKey(map, SDLK_ESCAPE, false), BtnB);
    EXPECT_EQ(controlForKey(map, SDLK_ESCAPE, true), BtnStart);
}

// Every map survives its own text, punctuation and names with blanks included.
TEST(KeyMapBinding, TextReadsBackAsWritten) {
    KeyMap map = defaultKeyMap(true);
    bindKey(map, BtnB, SDLK_COMMA);
    bindKey(map, BtnB, SDLK_LSHIFT);
    bindKey(map, BtnX, SDLK_KP7);  // from UPLEFT, which may go without
    bindKey(map, BtnHint, SDLK_EQUALS);
    bindPad(map, BtnHint, 5);
    clearControl(map, BtnClick);
    KeyMap back = defaultKeyMap(true);
    EXPECT_EQ(readKeyMapText(keyMapText(map), back, nullptr, nullptr), 0);
    EXPECT_EQ(keyMapText(back), keyMapText(map));
    EXPECT_EQ(lineOf(back, BtnB), "B = left shift, ,, pad 1");
    EXPECT_EQ(lineOf(back, BtnUpLeft), "UPLEFT =");
}

// ---- controls.cfg at start-up ----
// Start-up on a desktop maps the pads by position: A is pad 2, B pad 1.

struct FileCase {
    const char* name;
    std::string text;       // written before the one good line "Y = q"
    int complaints;         // lines on stderr
    const char* row;        // a row as the file's damage leaves it
    int control;
    bool folder = false;    // a folder where the file should be
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase fileCases[] = {
    {"UnknownButton", "JUMP = j\n", 1, "B = b, pad 1", BtnB},
    {"UnknownKey", "B = b, flux\n", 1, "B = b, pad 1", BtnB},
    {"ThreeKeys", "B = b, k, m\n", 1, "B = b, pad 1", BtnB},
    {"TwoPadButtons", "B = pad 1, pad 2\n", 1, "B = b, pad 1", BtnB},
    {"PadPastTheLimit", "B = pad 99\n", 1, "B = b, pad 1", BtnB},
    {"PadWithoutNumber", "B = pad x\n", 1, "B = b, pad 1", BtnB},
    {"NoEquals", "B k\n", 1, "B = b, pad 1", BtnB},
    {"EmptyName", "B = b, , k\n", 1, "B = b, pad 1", BtnB},
    {"RandomBytes", std::string("\x93\xff=\x01\x02, pad \x80\n\0\0B\n", 17), 2, "B = b, pad 1", BtnB},
    {"StartLeftWithoutKey", "START =\n", 1, "START = escape", BtnStart},
    {"DirectionTakenAway", "B = up\n", 1, "UP = up, pad 11", BtnUp},
    {"CommaKeyAndCarriageReturns", "B = ,, k, pad 3\r\nX =\r\n", 0, "B = ,, k, pad 3", BtnB},
    {"CommentsAndBlankLines", "# mine\n\n   \nB = k\n", 0, "B = k", BtnB},
    {"KeyTakenByALaterLine", "B = k\nX = k\n", 0, "B =", BtnB},
    {"Empty", "", 0, "B = b, pad 1", BtnB},
    {"AFolderInItsPlace", "", 1, "Y = y, pad 3", BtnY, true},
};

struct ControlsFile : ScenarioTest, ::testing::WithParamInterface<FileCase> {};

TEST_P(ControlsFile, DamageCostsOnlyItsOwnLines) {
    const FileCase& c = GetParam();
    testHooks.desktop = true;
    if (c.folder) {
        fs::create_directory("data/controls.cfg");
    } else {
        std::ofstream("data/controls.cfg", std::ios::binary) << c.text << "Y = q\n";
    }
    std::vector<std::string> save = harness::readSaveLines();
    testing::internal::CaptureStderr();
    harness::RunEnd end = harness::run([](uint64_t) {}, 100, harness::startUpEntry);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(end, harness::Finished) << err;

    int lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, c.complaints) << err;
    EXPECT_EQ(lineOf(keyMap, c.control), c.row);
    if (!c.folder) {
        EXPECT_EQ(lineOf(keyMap, BtnY), "Y = q");
    }
    EXPECT_EQ(controlWithoutKey(keyMap), -1);
    // The save is not touched, and start-up read it as it stands.
    EXPECT_EQ(harness::readSaveLines(), save);
    EXPECT_EQ(settings.volume, std::stoi(save[3]));
}

INSTANTIATE_TEST_SUITE_P(Damage, ControlsFile, ::testing::ValuesIn(fileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// On the handheld the file is not read: its buttons stay as they are.
TEST_F(ScenarioTest, HandheldKeepsItsButtons) {
    std::ofstream("data/controls.cfg") << "A = k, pad 3\n";
    ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    EXPECT_EQ(lineOf(keyMap, BtnA), "A = a, space, pad 2");
}

// ---- Through the game ----

bool onBoard() { return backdrop.width == 240 && gs.shooter.ready; }

void pressKey(SDLKey key) {
    pushKey(key, true);
    pushKey(key, false);
}


// Escape given to B: still START in a menu (back from Single Player rather
// than into the challenge grid), B once a game is on.
TEST_F(ScenarioTest, EscapeStaysStartInMenus) {
    testHooks.desktop = true;
    int pageAfterEscape = -1;
    int shots = -1;
    auto script = [&](uint64_t frame) {
        if (frame == 1) {
            ASSERT_EQ(bindKey(keyMap, BtnStart, SDLK_p).result, BindResult::Bound);
            ASSERT_EQ(bindKey(keyMap, BtnB, SDLK_ESCAPE).result, BindResult::Bound);
            harness::tap(BtnA);  // Single Player
        }
        if (frame == 40) pressKey(SDLK_ESCAPE);
        if (frame == 80) {
            pageAfterEscape = menus.page;
            menus.page = SinglePlayerPage;
            menus.item = 3;  // FreePlay
            harness::tap(BtnA);
        }
        if (frame > 80 && shots < 0 && onBoard()) {
            pressKey(SDLK_ESCAPE);
            shots = 0;
        } else if (shots == 0 && gs.rules.stats.shotsFired > 0) {
            shots = gs.rules.stats.shotsFired;
            harness::finish();
        }
    };
    ASSERT_EQ(harness::run(script, 1500, harness::menuEntry), harness::Finished);
    EXPECT_EQ(pageAfterEscape, MainPage);
    EXPECT_EQ(shots, 1);
}

// A is rebound to K on the page, a shot is fired with K, and after a restart
// the map still holds it.
TEST_F(ScenarioTest, RebindAFromThePageAndKeepIt) {
    testHooks.desktop = true;
    int step = 0;
    uint64_t wait = 0;
    int shotsWithK = -1;
    auto script = [&](uint64_t frame) {
        if (frame < wait) return;
        wait = frame + 30;  // past the doors
        switch (step++) {
            case 0:  // Options, then its last item
                menus.item = 3;
                harness::tap(BtnA);
                break;
            case 1:
                ASSERT_EQ(menus.page, OptionsPage);
                menus.item = 5;
                harness::tap(BtnA);
                break;
            case 2:  // down to A's row, chosen, then K
                for (int i = 0; i < 8; ++i) harness::tap(BtnDown);
                harness::tap(BtnA);
                break;
            case 3:
                pressKey(SDLK_k);
                break;
            case 4:  // Escape is START here whatever the map says: back to the main page
                pressKey(SDLK_ESCAPE);
                break;
            case 5:
                pressKey(SDLK_ESCAPE);
                break;
            case 6:  // Single Player, FreePlay
                ASSERT_EQ(menus.page, MainPage);
                harness::tap(BtnA);
                break;
            case 7:
                menus.item = 3;
                harness::tap(BtnA);
                break;
            default:
                if (!onBoard()) {
                    --step;
                    wait = 0;
                } else if (shotsWithK < 0) {
                    pressKey(SDLK_k);
                    shotsWithK = 0;
                    wait = frame + 5;
                } else if (gs.rules.stats.shotsFired > 0 || frame > 2000) {
                    shotsWithK = gs.rules.stats.shotsFired;
                    harness::finish();
                }
                break;
        }
    };
    ASSERT_EQ(harness::run(script, 3000, harness::menuEntry), harness::Finished);
    EXPECT_EQ(shotsWithK, 1);
    std::ifstream in("data/controls.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nA = k, a, pad 2\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists("data/controls.cfg.tmp"));

    // A fresh start on the same folder.
    fs::path kept = fs::temp_directory_path() / "troka-kept-controls.cfg";
    fs::copy_file("data/controls.cfg", kept, fs::copy_options::overwrite_existing);
    harness::cleanUp();
    harness::makeWorkDir();
    fs::copy_file(kept, "data/controls.cfg");
    fs::remove(kept);
    testHooks.desktop = true;
    ASSERT_EQ(harness::run([](uint64_t) {}, 100, harness::startUpEntry), harness::Finished);
    EXPECT_EQ(lineOf(keyMap, BtnA), "A = k, a, pad 2");
    EXPECT_EQ(buttonForKey(SDLK_k), BtnA);
    EXPECT_EQ(buttonForKey(SDLK_SPACE), -1);
}

}  // namespace
