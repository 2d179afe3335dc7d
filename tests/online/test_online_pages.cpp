// The Online page, the name picker and the Server page, in the real game run
// headless against a real troka-server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "client.h"
#include "common.h"
#include "harness.h"
#include "online/games.h"
#include "online/pages.h"
#include "online/playnow.h"
#include "online/state.h"
#include "platform/platform.h"
#include "ui/draw.h"
#include "ui/menuloop.h"
#include "ui/pages.h"
#include "ui/picker.h"

namespace {

// What the player does: a console button ("U", "D", "L", "R", "A", "B", "X",
// "START"), a key ("key:Enter", "key:Escape", "key:Backspace"), text typed
// on a keyboard ("type:Bob") or a key giving another character ("uni:q>a").
void act(const std::string& step) {
    // The three prefixes are tested before the button names, and each branch returns, so whatever
    // falls through must be an exact button name.
    if (step.rfind("type:", 0) == 0) {
        for (char c : step.substr(5)) {
            bool upper = c >= 'A' && c <= 'Z';
            // SDL names letter keys by their lower-case character, so "B" goes out as the b key
            // with left Shift held. Any other character, such as a space, ":" or "-", goes out as
            // its own code without Shift.
            SDLKey key = (SDLKey)(upper ? c - 'A' + 'a' : c);
            platform::pushKey(key, true, upper ? KMOD_LSHIFT : KMOD_NONE);
            platform::pushKey(key, false);
        }
        return;
    }
    if (step.rfind("uni:", 0) == 0) {
        // "uni:q>a": the key q giving the character a, as another layout does.
        SDL_Event e;
        // The event is built by hand because its key and its character differ. Clearing it first
        // leaves the modifiers and the fields not set below at zero.
        SDL_memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        // In "uni:q>a" index 4 is the key q, index 5 the ">" and index 6 the character a. One
        // character on each side is all this form can carry.
        e.key.keysym.sym = (SDLKey)step[4];
        e.key.keysym.unicode = (Uint16)step[6];
        SDL_PushEvent(&e);
        platform::pushKey((SDLKey)step[4], false);
        return;
    }
    if (step.rfind("key:", 0) == 0) {
        std::string name = step.substr(4);
        // Any name other than Enter or Escape becomes Backspace, so a misspelt key name is not
        // reported here.
        SDLKey key = name == "Enter" ? SDLK_RETURN : name == "Escape" ? SDLK_ESCAPE : SDLK_BACKSPACE;
        platform::pushKey(key, true);
        platform::pushKey(key, false);
        return;
    }
    const std::pair<const char*, int> buttons[] = {{"U", BtnUp}, {"D", BtnDown}, {"L", BtnLeft}, {"R", BtnRight},
                                                   {"A", BtnA},  {"B", BtnB},    {"X", BtnX},    {"START", BtnStart}};
    for (const auto& b : buttons)
        if (step == b.first) {
            harness::tap(b.second);
            return;
        }
    // This marks the test failed but does not stop it; the steps after the unknown one are still
    // sent.
    ADD_FAILURE() << "no such step: " << step;
}

// The steps go out back to back with no frame between them, so a list sent from a frame callback
// arrives within that one frame.
void actAll(const std::vector<std::string>& steps) {
    for (const std::string& s : steps) act(s);
}

// Whether the screen shows text as the page draws it: every pixel the text
// alone paints in its full colour is that colour on the screen too (stars
// and the page around it differ only elsewhere).
bool showsLine(const std::string& text, int y, bool small, Uint8 r, Uint8 g, Uint8 b) {
    // The text is drawn a second time on a black surface of its own, and that drawing serves as
    // the mask for which screen pixels to compare.
    SDL_Surface* screen = harness::screen();
    if (!screen || text.empty()) return false;
    SDL_PixelFormat* f = screen->format;
    // Same size and pixel format as the screen, so that one mapped colour value can be compared on
    // both surfaces.
    SDL_Surface* alone = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, f->BitsPerPixel, f->Rmask,
                                              f->Gmask, f->Bmask, f->Amask);
    SDL_FillRect(alone, nullptr, SDL_MapRGB(alone->format, 0, 0, 0));
    if (small)
        drawTextCentredSmall(alone, text.c_str(), y, r, g, b);
    else
        drawTextCentredMedium(alone, text.c_str(), y, r, g, b);
    Uint32 want = SDL_MapRGB(f, r, g, b);
    int painted = 0, missing = 0;
    // The search covers 24 rows from y, cut off at the bottom of the screen. Text drawn above or
    // below that band is not compared.
    for (int row = y; row < y + 24 && row < screen->h; ++row)
        for (int x = 0; x < screen->w; ++x) {
            // The pitch counts bytes, so the row is found through a byte pointer before the pixel
            // is read. Reading Uint16 relies on a 16-bit screen.
            Uint16 a = ((Uint16*)((Uint8*)alone->pixels + row * alone->pitch))[x];
            // Background pixels and any blended edges differ from the full colour and are skipped,
            // since what lies behind them on the real screen may differ.
            if (a != want) continue;
            ++painted;
            missing += harness::pixel(x, row) != want ? 1 : 0;
        }
    SDL_FreeSurface(alone);
    // Without a minimum of painted pixels, a text that drew nothing would have nothing missing and
    // count as shown. At least 11 are needed.
    return painted > 10 && missing == 0;
}


// ---- The picker alone ----

struct PickCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* letters;
    int minLength, maxLength;
    // What the picker opens with; pickEntry copies it into pickedText before the call.
    const char* start;
    std::vector<std::string> steps;
    // The value pickText should return: true when the text was accepted, false when the player
    // gave up.
    bool picked;
    const char* text;
};

// The entry function takes no arguments, so the case reaches it through this pointer. Set it
// before harness::run, to a case that outlives the run.
const PickCase* pickCase = nullptr;
bool picked = false;
std::string pickedText;

// Finishing straight after pickText returns is what lets a test tell a closed picker from one
// still open when the frames run out.
void pickEntry() {
    startUp();
    pickedText = pickCase->start;
    picked = pickText("Your Name", pickCase->letters, pickCase->minLength, pickCase->maxLength, &pickedText);
    harness::finish();
}

// An empty picker starts with A in its first slot. "pad_only" goes: U U makes C, R opens a slot
// that copies C, U makes it D, R copies D, D takes it back to C, and A accepts "CDC".
// "x_deletes_under_the_cursor" goes: R R U gives AAB, L moves to the middle A, X removes it
// leaving AB with the cursor on B, R copies B, giving "ABB". In "no_space_at_either_end" the first
// Enter is refused, four L reach the leading space, X removes it and the second Enter succeeds.
const PickCase pickCases[] = {
    {"pad_only", NameLetters, 3, 12, "", {"U", "U", "R", "U", "R", "D", "A"}, true, "CDC"},
    {"down_wraps_to_the_last_letter", NameLetters, 3, 12, "", {"D", "R", "R", "A"}, true, "???"},
    {"too_short_refused_then_grown", NameLetters, 3, 12, "", {"A", "R", "R", "A"}, true, "AAA"},
    {"left_edits_an_earlier_letter", NameLetters, 3, 12, "", {"R", "R", "L", "U", "A"}, true, "ABA"},
    {"x_deletes_under_the_cursor", NameLetters, 3, 12, "", {"R", "R", "U", "L", "X", "R", "A"}, true, "ABB"},
    {"start_text_kept_cursor_on_its_end", NameLetters, 3, 12, "Ann", {"U", "A"}, true, "Ano"},
    {"right_stops_at_the_last_slot", NameLetters, 3, 4, "", {"R", "R", "R", "R", "R", "U", "A"}, true, "AAAB"},
    {"b_gives_up_text_as_it_was", NameLetters, 3, 12, "Old", {"R", "U", "B"}, false, "Old"},
    {"escape_gives_up", NameLetters, 3, 12, "", {"type:Bob", "key:Escape"}, false, ""},
    {"typed", NameLetters, 3, 12, "", {"type:Bob", "key:Enter"}, true, "Bob"},
    // a, b, x and space are buttons everywhere else.
    {"typed_keys_that_are_buttons", NameLetters, 3, 12, "", {"type:xa b", "key:Enter"}, true, "xa b"},
    {"backspace", NameLetters, 3, 12, "", {"type:Bobx", "key:Backspace", "key:Enter"}, true, "Bob"},
    {"typed_then_turned", NameLetters, 3, 12, "", {"type:Ab", "U", "U", "A"}, true, "Abc"},
    {"typing_past_the_last_slot", NameLetters, 3, 4, "", {"type:abcdef", "key:Enter"}, true, "abcd"},
    {"no_space_at_either_end", NameLetters, 3, 12, "",
     {"type: abc", "key:Enter", "L", "L", "L", "L", "X", "key:Enter"}, true, "abc"},
    {"the_layouts_character_wins", NameLetters, 3, 12, "", {"uni:q>a", "uni:w>z", "uni:e>e", "key:Enter"}, true, "aze"},
    {"code_upper_case_letters_only", CodeLetters, 6, 6, "", {"type:qwe-rty", "key:Enter"}, true, "QWERTY"},
};

class Picker : public ::testing::TestWithParam<PickCase> {
   protected:
    // Cleaning up here rather than at the end of the test body means it also happens when an
    // ASSERT leaves the body early.
    void TearDown() override { harness::cleanUp(); }
};

TEST_P(Picker, ButtonsAndKeysGiveTheText) {
    const PickCase& c = GetParam();
    pickCase = &c;
    harness::makeWorkDir();
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            // The whole list is queued on the first frame; the picker has to take the steps in
            // order and lose none.
            if (frame == 1) actAll(c.steps);
        },
        300, pickEntry);
    // The results below are read only once the entry has finished; before that, picked could still
    // hold the value of an earlier case.
    ASSERT_EQ(end, harness::Finished) << "the picker did not close";
    EXPECT_EQ(picked, c.picked);
    // Checked for the cases given up as well: "Old" edited and then left with B must come back as
    // "Old".
    EXPECT_EQ(pickedText, c.text);
}

// Each row becomes a test of its own, named after the case, so a single one can be picked with a
// gtest filter.
INSTANTIATE_TEST_SUITE_P(Steps, Picker, ::testing::ValuesIn(pickCases),
                         [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST(PickerLines, SaysWhatIsNeeded) {
    // Just the letters, the two lengths and the start text matter here, as pickEntry reads nothing
    // else. The name, steps and expected results are left blank.
    const PickCase shortName{"", NameLetters, 3, 12, "", {}, false, ""};
    const PickCase code{"", CodeLetters, 6, 6, "", {}, false, ""};
    // Differing lengths are worded as a range, "3 to 12", while equal ones give a single number,
    // "6".
    for (const auto& [c, line] : {std::pair{&shortName, "3 to 12 letters, please"}, {&code, "6 letters, please"}}) {
        pickCase = c;
        harness::makeWorkDir();
        bool shown = false;
        harness::run(
            [&, line = line](uint64_t frame) {
                // One letter is too short for both cases, so A is refused and the picker stays
                // open with the line on screen.
                if (frame == 1) act("A");
                if (frame == 40) {
                    // Frame 40 leaves time for the refusal to be drawn. Only then does B close the
                    // picker, which ends the run.
                    shown = showsLine(line, 200, false, 255, 255, 96);
                    act("B");
                }
            },
            300, pickEntry);
        EXPECT_TRUE(shown) << line;
        EXPECT_FALSE(picked);
        harness::cleanUp();
    }
}

// ---- The Online page against a server ----


// As --server gives it; start-up takes it.
void onlineEntry() {
    // An empty serverUrl stands for no --server at all, hence the null. This has to be set before
    // startUp, and the pointer stays good only while serverUrl is unchanged.
    onlineServerOption = serverUrl.empty() ? nullptr : serverUrl.c_str();
    startUp();
    runMenuLoop();
}

// Stages, each acting once its screen has been up for a while: a page's
// doors keep the last screen's name while they open.
struct Script {
    // ready is asked every frame until the stage fires; then is run once.
    struct Stage {
        std::function<bool()> ready;
        std::function<void()> then;
    };
    std::vector<Stage> stages;
    // Index of the stage being waited for, counted from 0. The failure messages print it, so
    // "stuck at stage 2" means the third stage did not fire.
    size_t at = 0;
    // How many frames in a row the current stage has been ready.
    int steady = 0;
    void operator()(uint64_t) {
        // A call to the server waits in real time; the frames need not race it.
        if (onScreen("waiting for the server")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Frames that come after the last stage has fired do nothing.
        if (at >= stages.size()) return;
        // One frame that is not ready sets the count back to zero, so a screen that merely flashes
        // past does not fire the stage.
        steady = stages[at].ready() ? steady + 1 : 0;
        if (steady < 15) return;
        // Starting again from zero makes the next stage wait its own 15 frames, even when it asks
        // for the same screen. The index moves on before the action runs.
        steady = 0;
        stages[at++].then();
    }
};

// All menu pages share the screen name "menu page", so menus.page is needed to tell them apart.
std::function<bool()> mainPage() {
    return [] { return onScreen("menu page") && menus.page == MainPage; };
}
std::function<bool()> onlinePage() {
    return [] { return onScreen("menu page") && menus.page == OnlinePage; };
}
// Holds the bare pointer, not a copy, so the name must live as long as the script; string literals
// do.
std::function<bool()> screenIs(const char* name) {
    return [name] { return onScreen(name); };
}
// The main page's last item, "Online", is one UP away from the first.
std::function<void()> toOnline() {
    return [] { actAll({"U", "A"}); };
}

class OnlinePages : public ::testing::Test {
   protected:
    // Not running until a test calls startServer, so tests that need no server or a fake one skip
    // that cost.
    ServerProcess server;
    void SetUp() override {
        harness::makeWorkDir();
        // A TROKA_SERVER set in the shell that runs the tests must not decide which server the
        // game uses.
        unsetenv("TROKA_SERVER");
        // These globals outlive a test, so they are emptied for the next one. serverFromFile is
        // not reset here: a test that uses signedInEntry sets it itself.
        serversFound.clear();
        serverUrl.clear();
    }
    void TearDown() override { harness::cleanUp(); }
    void startServer() {
        server.db = freshDatabase(false);
        ASSERT_TRUE(server.start());
        // The port is read after start has succeeded, and the address is kept in the global that
        // the entry functions read.
        serverUrl = "http://127.0.0.1:" + std::to_string(server.port);
    }
    // "ACE" with the pad alone: each new slot starts at the letter before it.
    static std::vector<std::string> padToAce() { return {"R", "U", "U", "R", "U", "U", "A"}; }
};

TEST_F(OnlinePages, FirstVisitTakesANameWithThePadAndKeepsTheSecretOffTheScreen) {
    startServer();
    bool done = false;
    std::string secretSeen;
    // The pad steps spell ACE like this: the first slot is already A, R opens a second A that U U
    // turns to C, and R opens a second C that U U turns to E.
    Script script{{{mainPage(), toOnline()},
                   {screenIs("name entry"), [] { actAll(padToAce()); }},
                   // The rating comes when the server answers; the page never waits for it.
                   {[] { return onlinePage()() && !ownRatingText().empty(); }, [&] { done = true; }}}};
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            script(frame);
            const char* line = onlineStatusLine();
            // Looked at on every frame, so a secret shown for just a moment is caught too. The
            // check for an empty secret matters: strstr finds an empty string in any line.
            if (line && !online.config.secret.empty() && std::strstr(line, online.config.secret.c_str()))
                secretSeen = line;
            if (done) harness::finish();
        },
        20000, onlineEntry);
    // Reaching the end also proves the rating arrived, because the last stage waits for it.
    ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
    EXPECT_TRUE(onlineSignedIn());
    EXPECT_EQ(online.config.name, "ACE");
    ASSERT_GT(online.config.playerId, 0);
    ASSERT_EQ(online.config.secret.size(), 32u);
    json ace = call(server.port, "GET", "/api/players/ACE").js();
    std::string rating = std::to_string(ace.value("rating", 0)) + (ace.value("provisional", false) ? "?" : "");
    std::string expected = "ACE " + rating + " on 127.0.0.1:" + std::to_string(server.port);
    EXPECT_EQ(std::string(onlineStatusLine()), expected);
    EXPECT_TRUE(showsLine(expected, 222, true, 255, 255, 255));
    EXPECT_EQ(secretSeen, "");

    // Kept beside the save, for this player alone, and good on the server.
    std::string path = onlineConfigPath();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string cfg = readFile(path);
    EXPECT_NE(cfg.find(online.config.secret), std::string::npos);
    EXPECT_NE(cfg.find(std::to_string(online.config.playerId)), std::string::npos);
    // Calling with the id and secret the game holds shows that the server accepts them, not merely
    // that they look right.
    Account me{online.config.playerId, online.config.secret};
    EXPECT_EQ(call(server.port, "GET", "/api/my/games", "", me.auth()).status, 200);
}

TEST_F(OnlinePages, ATakenNameShowsTheServersReasonAndThePickerAgain) {
    startServer();
    // Registered in lower case, while the game will offer "ACE", so the test also covers names
    // that differ only in case.
    ASSERT_EQ(call(server.port, "POST", "/api/players", R"({"name":"ace"})").status, 201);
    Response taken = call(server.port, "POST", "/api/players", R"({"name":"Ace"})");
    ASSERT_EQ(taken.status, 409);
    // The reason is fetched from the server rather than written out here, so its wording can
    // change without breaking this test.
    std::string reason = taken.js()["error"].get<std::string>();
    bool reasonShown = false, done = false;
    // Two stages wait for "name entry": the first sends ACE, the second fires when the picker is
    // back after the refusal. There U turns the last letter from E to F, and ACF is free.
    Script script{{{mainPage(), toOnline()},
                   {screenIs("name entry"), [] { actAll(padToAce()); }},
                   {screenIs("name entry"),
                    [&] {
                        reasonShown = showsLine(reason, 200, false, 255, 255, 96);
                        // The picker holds the refused name: one more turn makes it ACF.
                        actAll({"U", "A"});
                    }},
                   {onlinePage(), [&] { done = true; }}}};
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            script(frame);
            if (done) harness::finish();
        },
        20000, onlineEntry);
    ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
    EXPECT_TRUE(reasonShown) << reason;
    EXPECT_EQ(online.config.name, "ACF");
    EXPECT_TRUE(onlineSignedIn());
}

TEST_F(OnlinePages, NoServerSetEveryItemButServerSaysHowToSetOne) {
    bool daily = false, serverPage = false, backOnline = false, done = false;
    // SetUp left serverUrl empty, so start-up gets no --server. Daily is the first item and Server
    // the last, so one U from Daily wraps round to Server.
    Script script{{{mainPage(), toOnline()},
                   {onlinePage(), [] { act("A"); }},  // Daily
                   {onlinePage(),
                    [&] {
                        daily = std::string(onlineStatusLine()) == NoServerLine;
                        actAll({"U", "A"});  // Server, the last item
                    }},
                   {screenIs("server page"),
                    [&] {
                        serverPage = showsLine("No server set", 34, false, 255, 255, 255);
                        act("B");
                    }},
                   {onlinePage(),
                    [&] {
                        // B should return to the item the page was opened from, not to the top of
                        // the list.
                        backOnline = menus.item == ServerItem;
                        act("B");
                    }},
                   {mainPage(), [&] { done = true; }}}};
    harness::RunEnd end = harness::run(
        [&](uint64_t frame) {
            script(frame);
            if (done) harness::finish();
        },
        5000, onlineEntry);
    ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
    EXPECT_TRUE(daily);
    EXPECT_TRUE(serverPage);
    EXPECT_TRUE(backOnline) << "back from Server lands on Server";
}

// A socket listening on the loopback, on a port of its own (0 when none).
int listenOnLoopback(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    *port = 0;
    // On failure the port stays 0, which callers test, and the descriptor is still returned for
    // the caller to close.
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, backlog) != 0) return fd;
    // Reads back the port the system chose; it is converted from network byte order before being
    // handed out.
    getsockname(fd, (sockaddr*)&a, &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Answers once with reply, a byte stream of its own, and hangs up.
struct OneAnswer {
    int fd = -1;
    int port = 0;
    std::thread thread;
    explicit OneAnswer(std::string reply) {
        // With no port there is no thread either, and the destructor copes with both cases.
        fd = listenOnLoopback(1, &port);
        if (!port) return;
        // The reply is copied because the constructor's argument is gone before the thread uses
        // it. The thread also uses this object, so the destructor joins it.
        thread = std::thread([this, reply] {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[1024];
            // Head and the small body alike: the name is a few bytes.
            while (request.find("}") == std::string::npos) {
                // A read may return just part of the request, so reading goes on until the closing
                // brace of the JSON body, the end of the stream or an error.
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, (size_t)n);
            }
            (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        });
    }
    ~OneAnswer() {
        // The shutdown comes first to wake a thread still blocked in accept when no call ever
        // came; otherwise the join below would wait on it.
        if (fd >= 0) shutdown(fd, SHUT_RDWR), close(fd);
        if (thread.joinable()) thread.join();
    }
};

TEST_F(OnlinePages, AServerThatDoesNotAnswerOrTalksNonsenseLeavesALineAndTheGameGoesOn) {
    // Well-formed HTTP and JSON with the wrong types: the id is a string and the name a number.
    // The length of 20 counts the 19 characters of the object and the space after it.
    OneAnswer nonsense("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 20\r\n"
                       "Connection: close\r\n\r\n{\"id\":\"7\",\"name\":1} ");
    ASSERT_NE(nonsense.port, 0);
    // The two ways to fail: a port from freePort, where nothing should be listening, and a server
    // whose answer makes no sense.
    const std::pair<int, std::string> cases[] = {{freePort(), "does not answer"},
                                                 {nonsense.port, "The server's answer was not understood"}};
    for (const auto& [port, want] : cases) {
        SCOPED_TRACE(want);
        harness::makeWorkDir();
        serverUrl = "http://127.0.0.1:" + std::to_string(port);
        std::string line;
        bool shown = false, done = false;
        Script script{{{mainPage(), toOnline()},
                       {screenIs("name entry"), [] { actAll(padToAce()); }},
                       {mainPage(),
                        [&] {
                            // The status line can be null, and a std::string must not be built
                            // from that.
                            const char* l = onlineStatusLine();
                            line = l ? l : "";
                            shown = showsLine(line, 222, true, 255, 255, 255);
                            // Opening another page from here shows that the menus still respond
                            // after the failure.
                            act("A");  // Single Player
                        }},
                       {[] { return onScreen("menu page") && menus.page == SinglePlayerPage; },
                        [&] { done = true; }}}};
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                script(frame);
                if (done) harness::finish();
            },
            30000, onlineEntry);
        ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
        EXPECT_NE(line.find(want), std::string::npos) << line;
        // This line names the server, whose port differs from run to run, so the whole text is
        // compared here where the address is known.
        if (want == "does not answer") {
            EXPECT_EQ(line, "The server at " + serverUrl + " does not answer");
        }
        EXPECT_TRUE(shown);
        EXPECT_FALSE(onlineSignedIn());
        // An id of 0 means no account was stored, even though the nonsense answer did carry an id.
        EXPECT_EQ(online.config.playerId, 0);
        harness::cleanUp();
    }
}

// A player signed in already, on the server start-up took or, with none
// given, on one online.cfg named.
bool serverFromFile = false;
// The account is written straight into the state, with no call to a server. It has to come after
// startUp and before the menu loop.
void signedInEntry() {
    onlineServerOption = serverUrl.empty() ? nullptr : serverUrl.c_str();
    startUp();
    if (serverFromFile) {
        // Both the server in use and the one in the configuration are set, as when online.cfg is
        // where the address came from.
        online.server = online.config.server = "http://127.0.0.1:8470";
        online.serverFrom = "online.cfg";
    }
    // Ties the account to the server in use, so it has to follow the block that may change that
    // server.
    online.config.accountServer = online.server;
    online.config.playerId = 5;
    online.config.name = "Ada";
    online.config.secret = "00112233445566778899aabbccddeeff";
    runMenuLoop();
}

TEST_F(OnlinePages, AServerFoundOnTheNetworkIsKeptAndUsedUnlessTheCommandLineWins) {
    const std::string found[] = {"http://127.0.0.1:8471", "http://127.0.0.1:8472"};
    for (bool fromOption : {true, false}) {
        SCOPED_TRACE(fromOption ? "--server" : "online.cfg");
        // The first pass uses the directory SetUp made; cleanUp at the end of that pass means the
        // second needs a new one.
        if (!fromOption) harness::makeWorkDir();
        serverUrl = fromOption ? "http://127.0.0.1:8479" : "";
        serverFromFile = !fromOption;
        // The list is filled by hand, so the test does not depend on what a search of the network
        // would find.
        serversFound = {found[0], found[1]};
        std::string before, message;
        bool done = false;
        // On the Server page the typed address is one step down and the found servers follow it,
        // so D D D lands on the second one found, port 8472.
        Script script{{{mainPage(), toOnline()},
                       {onlinePage(),
                        [&] {
                            before = online.server;
                            actAll({"U", "A"});
                        }},
                       {screenIs("server page"), [] { actAll({"D", "D", "D", "A"}); }},
                       {screenIs("server page"),
                        [&] {
                            message = fromOption ? "Kept for later: --server wins now" : "Playing on 127.0.0.1:8472";
                            // From here message holds the result: empty when the line was on
                            // screen, otherwise the line that was missing, which the check below
                            // then prints.
                            message = showsLine(message, 196, false, 255, 255, 96) ? "" : "not shown: " + message;
                            act("B");
                        }},
                       {onlinePage(), [&] { done = true; }}}};
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                script(frame);
                if (done) harness::finish();
            },
            5000, signedInEntry);
        ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
        EXPECT_EQ(message, "");
        EXPECT_EQ(online.config.server, found[1]);
        // The choice is stored in both passes, but the server in use changes only when no --server
        // was given.
        EXPECT_EQ(online.server, fromOption ? before : found[1]);
        EXPECT_NE(readFile(onlineConfigPath()).find("server = " + found[1]), std::string::npos);
        harness::cleanUp();
    }
}

TEST_F(OnlinePages, AnAddressTypedOnTheServerPageIsTheServer) {
    // Three rules in turn: the host is put in lower case and a given port kept; a bare host gets
    // http and port 8470; an address with its own scheme gets no port added.
    const std::pair<const char*, const char*> cases[] = {{"Example.org:9000", "http://example.org:9000"},
                                                         {"troka.lan", "http://troka.lan:8470"},
                                                         {"https://troka.lan", "https://troka.lan"}};
    for (const auto& [typed, url] : cases) {
        SCOPED_TRACE(typed);
        harness::makeWorkDir();
        serverUrl.clear();
        // Gives the picker an address to start with, so that replacing an existing one is covered
        // as well.
        serverFromFile = true;
        bool done = false;
        Script script{{{mainPage(), toOnline()},
                       {onlinePage(), [] { actAll({"U", "A"}); }},
                       {screenIs("server page"), [] { actAll({"D", "A"}); }},
                       {screenIs("name entry"),
                        [typed = typed] {
                            // Clear what the picker offers (the server in use), then type.
                            for (int i = 0; i < 30; ++i) act("X");
                            // The capital in "Example.org" is typed with Shift, so putting it in
                            // lower case is left to the game.
                            actAll({std::string("type:") + typed, "key:Enter"});
                        }},
                       {screenIs("server page"), [] { act("B"); }},
                       {onlinePage(), [&] { done = true; }}}};
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                script(frame);
                if (done) harness::finish();
            },
            5000, signedInEntry);
        ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
        EXPECT_EQ(online.server, url);
        EXPECT_EQ(online.config.server, url);
        harness::cleanUp();
    }
}

// ---- Every wait and every page takes B and the volume buttons ----

// Takes connections and never answers: every call to it waits.
struct Silent {
    int fd = -1;
    int port = 0;
    // Nothing ever calls accept. The system completes the connections by itself, up to the
    // backlog, so a caller connects, sends and then waits.
    Silent() { fd = listenOnLoopback(16, &port); }
    ~Silent() {
        if (fd >= 0) close(fd);
    }
};

// A game opened straight from the Online page, as My Games and Join Game do.
void openingEntry() {
    // Passed on without the test for empty that the other entries make, so serverUrl must be set
    // before this runs.
    onlineServerOption = serverUrl.c_str();
    startUp();
    // Set before the game is opened, so that when playOnlineGame returns, the menu loop starts on
    // the Online page.
    menus.page = OnlinePage;
    playOnlineGame("ABCDEF");
    runMenuLoop();
}

// "online page" and "main page" are the menu loop's; any other name is a screen's.
std::function<bool()> at(const std::string& screen) {
    if (screen == "online page") return onlinePage();
    if (screen == "main page") return mainPage();
    // Keeps its own copy of the string, unlike screenIs, so names built at run time are fine here.
    return [screen] { return onScreen(screen.c_str()); };
}

// Where a case starts and the way to its screen: each screen in turn and
// what is done there.
struct Route {
    void (*entry)();
    std::vector<std::pair<std::string, std::vector<std::string>>> steps;
};

// Turns a route into a script with one stage for each step, then a last stage that runs then once
// the screen named last has settled.
Script along(const Route& route, const std::string& last, std::function<void()> then) {
    Script script;
    // The steps are copied into the stage, so the script does not depend on the route staying
    // alive.
    for (const auto& [screen, acts] : route.steps) script.stages.push_back({at(screen), [acts = acts] { actAll(acts); }});
    script.stages.push_back({at(last), then});
    return script;
}

// Shared steps, each naming the screen it starts from. The moves count from the page's first item,
// so they change if items are added or reordered: Create Game is two down, Join Game three.
const std::pair<std::string, std::vector<std::string>> ToOnline{"main page", {"U", "A"}};
const std::pair<std::string, std::vector<std::string>> ToJoin{"online page", {"D", "D", "D", "A"}};
const std::pair<std::string, std::vector<std::string>> ToCreate{"online page", {"D", "D", "A"}};

struct WaitCase {
    // Used to label failures, not compared with the screen.
    const char* name;
    Route route;      // ends with the call under way
    std::string back;  // the screen B leads to
};

TEST_F(OnlinePages, BLeavesEveryWaitForTheServer) {
    // Makes signedInEntry keep the --server address, which here is the silent one.
    serverFromFile = false;
    Silent silent;
    ASSERT_NE(silent.port, 0);
    // Each route ends with the step that starts a call, so the waiting screen comes next. The last
    // one has no steps because its entry starts the call itself.
    const WaitCase cases[] = {
        {"the name asked for", {onlineEntry, {ToOnline, {"name entry", padToAce()}}}, "name entry"},
        {"Creating the game...", {signedInEntry, {ToOnline, ToCreate, {"create game", {"U", "A"}}}}, "create game"},
        {"Joining...", {signedInEntry, {ToOnline, ToJoin, {"name entry", {"type:ABCDEF", "key:Enter"}}}},
         "online page"},
        {"Opening the game...", {openingEntry, {}}, "online page"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        harness::makeWorkDir();
        serverUrl = "http://127.0.0.1:" + std::to_string(silent.port);
        // Frame numbers. A stage's action is given no argument, so now passes the current frame to
        // it; 0 in the other two means not yet.
        uint64_t now = 0, pressedAt = 0, leftAt = 0;
        bool done = false;
        Script script = along(c.route, "waiting for the server", [&] {
            act("B");
            pressedAt = now;
        });
        // One more stage after the B press: the screen that B leads to must come up and hold for
        // 15 frames.
        script.stages.push_back({at(c.back), [&] { done = true; }});
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                now = frame;
                script(frame);
                // Runs after the script in each frame, and keeps just the first frame on which the
                // waiting screen is gone.
                if (pressedAt && !leftAt && !onScreen("waiting for the server")) leftAt = frame;
                if (done) harness::finish();
            },
            20000, c.route.entry);
        ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
        // Left at once, not when the call gave up: the server never answers.
        ASSERT_NE(leftAt, 0u);
        // Three frames are allowed for the press to be read and the screen to change.
        EXPECT_LE(leftAt - pressedAt, 3u);
        // Giving up is the player's choice, so no message may be left over from it.
        EXPECT_TRUE(lastOnlineGame().lines.empty()) << lastOnlineGame().lines.front();
        harness::cleanUp();
    }
}

struct VolumeCase {
    const char* page;  // its screen's name
    Route route;
};

TEST_F(OnlinePages, TheVolumeButtonsWorkOnEveryOnlinePageAsInTheMenus) {
    serverFromFile = false;
    Silent silent;
    ASSERT_NE(silent.port, 0);
    // Moves with D count from the top of the Online page and moves with U from its end: U is
    // Server, U U is Play Now and U U U is My Games. The silent server keeps the pages that call
    // it from getting an answer.
    const VolumeCase cases[] = {
        {"server page", {signedInEntry, {ToOnline, {"online page", {"U", "A"}}}}},
        {"name entry", {onlineEntry, {ToOnline}}},
        {"daily page", {signedInEntry, {ToOnline, {"online page", {"A"}}}}},
        {"record boards", {signedInEntry, {ToOnline, {"online page", {"D", "A"}}}}},
        {"create game", {signedInEntry, {ToOnline, ToCreate}}},
        {"my games", {signedInEntry, {ToOnline, {"online page", {"U", "U", "U", "A"}}}}},
        {"play now", {signedInEntry, {ToOnline, {"online page", {"U", "U", "A"}}}}},
        {"waiting for the server", {signedInEntry, {ToOnline, ToJoin, {"name entry", {"type:ABCDEF", "key:Enter"}}}}},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.page);
        harness::makeWorkDir();
        serverUrl = "http://127.0.0.1:" + std::to_string(silent.port);
        int before = -1, up = -1, down = -1;
        uint64_t now = 0, pressedAt = 0;
        Script script = along(c.route, c.page, [&] {
            // Read before the press, so it is the value both later readings are measured against.
            before = settings.volume;
            harness::press(BtnVolUp);
            pressedAt = now;
        });
        harness::RunEnd end = harness::run(
            [&](uint64_t frame) {
                now = frame;
                script(frame);
                // Until the page is up and the button pressed there is nothing to time.
                if (!pressedAt) return;
                // Three frames up, three down: the menus' step each frame.
                if (frame == pressedAt + 3) harness::release(BtnVolUp);
                // Two frames after the release, so the last step has been taken in before the
                // volume is read and the other button goes down.
                if (frame == pressedAt + 5) {
                    up = settings.volume;
                    harness::press(BtnVolDown);
                }
                if (frame == pressedAt + 8) harness::release(BtnVolDown);
                if (frame == pressedAt + 10) {
                    down = settings.volume;
                    // The buttons must change the volume without closing the page.
                    EXPECT_TRUE(onScreen(c.page)) << platform::screenInput.screen;
                    harness::finish();
                }
            },
            20000, c.route.entry);
        ASSERT_EQ(end, harness::Finished) << "stuck at stage " << script.at << " on " << platform::screenInput.screen;
        // Three frames held at 2 a frame make 6: from 50 it would go to 56 and then back to 50.
        // The starting volume must have room to rise that far.
        EXPECT_EQ(up, before + 6);
        EXPECT_EQ(down, before);
        harness::cleanUp();
    }
}

}  // namespace
