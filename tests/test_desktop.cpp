// The desktop's side: the command line, where data and save live, the window keys.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "app/launch.h"
#include "app/savefile.h"
#include "harness.h"
#include "platform/buildinfo.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Checks how the command line is parsed, what launch answers without a window, how window keys and
// options act, and where data and save are found. The first tests call the platform functions
// directly or run launch in-process and compare captured output. The window test pushes keys
// through the event queue and looks at both the screen flags and the button events left over. The
// location tests build a folder tree, hand its paths to resolveLocations, then load and save
// through the result. Environment, working folder and locations are shared by the whole process,
// so tests that change them put them back.
TEST(CommandLine, Options) {
    struct Case {
        std::vector<const char*> args;
        bool help, version, fullScreen;
        int scale;
        const char* dataDir;
        const char* error;  // "" when the line is fine
    };
    // A row with an error text is judged by that text alone; the loop skips its other columns. In
    // the last row the help column therefore plays no part: the wrong option after --help decides.
    const Case cases[] = {
        {{}, false, false, false, 0, nullptr, ""},
        {{"--help"}, true, false, false, 0, nullptr, ""},
        {{"--version"}, false, true, false, 0, nullptr, ""},
        {{"--fullscreen"}, false, false, true, 0, nullptr, ""},
        {{"--fullscreen", "--window"}, false, false, false, 0, nullptr, ""},  // the last one wins
        {{"--window", "--fullscreen"}, false, false, true, 0, nullptr, ""},
        {{"--scale", "1"}, false, false, false, 1, nullptr, ""},
        {{"--scale=8", "--fullscreen"}, false, false, true, 8, nullptr, ""},
        {{"--data", "/opt/troka"}, false, false, false, 0, "/opt/troka", ""},
        {{"--data=some/dir"}, false, false, false, 0, "some/dir", ""},
        {{"--scale", "0"}, false, false, false, 0, nullptr, "--scale takes a number from 1 to 8, not '0'"},
        {{"--scale", "9"}, false, false, false, 0, nullptr, "--scale takes a number from 1 to 8, not '9'"},
        {{"--scale", "2x"}, false, false, false, 0, nullptr, "--scale takes a number from 1 to 8, not '2x'"},
        {{"--scale="}, false, false, false, 0, nullptr, "--scale takes a number from 1 to 8, not ''"},
        {{"--scale"}, false, false, false, 0, nullptr, "option '--scale' needs a number from 1 to 8"},
        {{"--data"}, false, false, false, 0, nullptr, "option '--data' needs a folder"},
        {{"--data="}, false, false, false, 0, nullptr, "option '--data' needs a folder"},
        {{"--bogus"}, false, false, false, 0, nullptr, "unknown option '--bogus'"},
        {{"--scalex", "2"}, false, false, false, 0, nullptr, "unknown option '--scalex'"},
        {{"-h"}, false, false, false, 0, nullptr, "unknown option '-h'"},
        {{"level1"}, false, false, false, 0, nullptr, "unexpected argument 'level1'"},
        {{"--help", "--bogus"}, true, false, false, 0, nullptr, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        // The parser gets its arguments as main would, with the program's name in slot 0, so a row
        // without arguments still passes a count of 1.
        std::vector<const char*> argv = {"troka"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* a : argv) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        platform::Options o = platform::parseOptions((int)argv.size(), argv.data());
        EXPECT_STREQ(o.error, c.error);
        if (c.error[0]) continue;
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.fullScreen, c.fullScreen);
        EXPECT_EQ(o.scale, c.scale);
        // A null folder is turned into "(none)" on both sides, so an option that was not given
        // matches only a row that expects none.
        EXPECT_STREQ(o.dataDir ? o.dataDir : "(none)", c.dataDir ? c.dataDir : "(none)");
    }
}

// Help, version and a wrong line never open a window.
TEST(CommandLine, ExitsBeforeAnyWindow) {
    struct Case {
        std::vector<const char*> args;
        int status;
        std::string out;       // start of stdout
        std::string errLine;   // first line of stderr
    };
    // The two rows with a nonexistent folder belong together: with --version the answer comes with
    // status 0, without it the same folder is an error with status 2. A check of the folder moved
    // ahead of the version answer would break the first.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: troka [OPTION]...\n", ""},
        {{"--scale", "2", "--help"}, 0, "Usage: troka", ""},
        {{"--data", "/nonexistent/troka", "--version"}, 0, "troka " TROKA_VERSION "\n", ""},
        {{"--version"}, 0, "troka " TROKA_VERSION "\n", ""},
        {{"--controls"}, 0, "# Troka's controls: each console button, up to two keys", ""},
        {{"--bogus"}, 2, "", "troka: unknown option '--bogus'"},
        {{"--json"}, 2, "", "troka: --json goes only with --verify"},
        {{"--scale", "12"}, 2, "", "troka: --scale takes a number from 1 to 8, not '12'"},
        {{"--data", "/nonexistent/troka"}, 2, "", "troka: --data: no folder '/nonexistent/troka'"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"troka"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0]);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = launch((int)argv.size(), argv.data());
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // Only the start is compared, so an empty expected text matches any output. That is why
        // the status 2 branch below checks separately that stdout stayed empty.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
        if (c.status == 2) {
            EXPECT_EQ(out, "");
            // The message must fill the first line by itself, with the usage text starting on a
            // later line. Without a newline, find gives npos and substr takes the whole text.
            EXPECT_EQ(err.substr(0, err.find('\n')), c.errLine);
            EXPECT_NE(err.find("\nUsage: troka"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // Zero means that no SDL subsystem is up, which also rules out a window that was opened
        // and left behind.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
        // --controls looked for its file where an installed game would.
        platform::setLocations(platform::handheldLocations());
    }
}

// The scale option travels through an environment variable. It is written when the variable is
// unset, giving "2" here, and a value already present, the "4", stays.
TEST(WindowOptions, ScaleYieldsToTheUsersOwnSetting) {
    const char* before = std::getenv("SDL12COMPAT_WINDOW_SCALING");
    // The text is copied because the pointer from getenv may go stale once the variable is
    // changed. Afterwards the old pointer serves only to tell an unset variable from an empty one,
    // so that the right state is restored.
    std::string saved = before ? before : "";
    platform::Options o;
    o.scale = 2;
    unsetenv("SDL12COMPAT_WINDOW_SCALING");
    platform::applyWindowOptions(o);
    EXPECT_STREQ(std::getenv("SDL12COMPAT_WINDOW_SCALING"), "2");
    setenv("SDL12COMPAT_WINDOW_SCALING", "4", 1);
    platform::applyWindowOptions(o);
    EXPECT_STREQ(std::getenv("SDL12COMPAT_WINDOW_SCALING"), "4");
    if (before)
        setenv("SDL12COMPAT_WINDOW_SCALING", saved.c_str(), 1);
    else
        unsetenv("SDL12COMPAT_WINDOW_SCALING");
}

// --fullscreen, then F11 and Alt+Enter switch; the keys never reach the game
// as buttons, whether a loop reads them or only waits for its frame. A plain
// Enter still does.
TEST(WindowKeys, ToggleFullScreenAndAreSwallowed) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0);
    SDL_Surface* screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr);
    SDL_Event e;
    // Events left from opening the window are thrown away, so that the counts below start from an
    // empty queue.
    while (platform::pollEvent(&e)) {
    }
    auto fullScreen = [] { return (SDL_GetVideoSurface()->flags & SDL_FULLSCREEN) != 0; };
    // Counts button presses and releases while emptying the queue. Polling is also what lets a
    // window key act, so each check that uses it must call it before looking at the screen mode.
    auto buttons = [] {
        int n = 0;
        SDL_Event ev;
        while (platform::pollEvent(&ev)) n += ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_JOYBUTTONUP;
        return n;
    };

    platform::Options o;
    o.fullScreen = true;
    platform::applyWindowOptions(o);
    platform::windowOpened(screen);
    // Full screen was asked for before the window was reported open. Going back to default options
    // afterwards must not undo it.
    platform::applyWindowOptions(platform::Options{});
    EXPECT_TRUE(fullScreen());
    platform::pushKey(SDLK_F11, true);
    platform::pushKey(SDLK_F11, false);
    EXPECT_EQ(buttons(), 0);
    EXPECT_FALSE(fullScreen());

    // A screen that only waits for its frame: the key acts, the button around it stays queued.
    platform::pushButton(BtnB, true);
    platform::pushKey(SDLK_F11, true);
    platform::pushKey(SDLK_F11, false);
    platform::pushButton(BtnB, false);
    platform::serviceWindow();
    EXPECT_TRUE(fullScreen());
    EXPECT_EQ(SDL_GetVideoSurface(), screen);  // the game keeps drawing where it drew
    EXPECT_EQ(buttons(), 2);

    // Alt let go before Enter: the release is still taken with the press.
    platform::pushKey(SDLK_RETURN, true, KMOD_LALT);
    platform::pushKey(SDLK_RETURN, false);
    EXPECT_EQ(buttons(), 0);
    EXPECT_FALSE(fullScreen());

    platform::pushKey(SDLK_KP_ENTER, true, KMOD_RALT);
    platform::pushKey(SDLK_KP_ENTER, false, KMOD_RALT);
    EXPECT_EQ(buttons(), 0);
    EXPECT_TRUE(fullScreen());

    // Without Alt the same key is a button: one press and one release reach the game, and the mode
    // stays as the keypad's Enter left it.
    platform::pushKey(SDLK_RETURN, true);
    platform::pushKey(SDLK_RETURN, false);
    EXPECT_EQ(buttons(), 2);
    EXPECT_TRUE(fullScreen());
    SDL_Quit();
}

// Where data and save live, from a tree of folders that stands for the
// machine: the working folder, an installed prefix, the player's home.
struct SaveLocation : ::testing::Test {
    // Stands in for the file system root. Each path a test builds hangs below it, so neither the
    // real home nor a real installation is touched.
    fs::path root;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/troka-where-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    // The working folder moves out of the tree before the tree is deleted. Owner rights are added
    // back first, because a test that stopped early may have left a folder read-only.
    void TearDown() override {
        fs::current_path(TROKA_SOURCE_DIR);
        harness::resetGlobals();
        for (auto& p : fs::recursive_directory_iterator(root))
            if (p.is_directory()) fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    // A save file whose first value (the overall high score) is marker.
    static void writeSave(const fs::path& p, int marker) {
        fs::create_directories(p.parent_path());
        std::ofstream out(p);
        out << marker << "\n";
        for (int i = 1; i < SaveFileLines; ++i) out << (i == 13 ? 1 : 0) << "\n";
    }
    // A file that cannot be opened gives an empty list. Callers use at(0) or check the size first,
    // so a missing file shows up as a failed test.
    static std::vector<std::string> lines(const fs::path& p) {
        std::vector<std::string> v;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Lists folders as well as files, by path relative to dir. A missing dir gives the same empty
    // set as an empty one, so a caller that must tell them apart has to ask separately.
    static std::set<std::string> files(const fs::path& dir) {
        std::set<std::string> names;
        if (fs::exists(dir))
            for (auto& p : fs::recursive_directory_iterator(dir)) names.insert(p.path().lexically_relative(dir));
        return names;
    }
};

// Each row goes through a whole life of the save: build the tree, resolve the locations, load,
// change the score, save twice, then start again. The markers 5 and 7 tell which file was read,
// and 99 tells that the new score was stored.
TEST_F(SaveLocation, Rule) {
    // The kinds differ in what lies in the working folder's data/. ForeignData holds only
    // notes.txt, which must not make the folder count as the game's own.
    enum WorkData { NoData, DataWithSave, DataWithInitialOnly, ForeignData };
    // HomeMissing passes a path that does not exist, while HomeUnset passes no path although the
    // folder is there. HomeUnwritable and HomeReadOnly both yield a save path, but writing to it
    // fails.
    enum Home { HomeThere, HomeMissing, HomeUnset, HomeUnwritable, HomeReadOnly };
    struct Case {
        const char* name;
        WorkData work;
        const char* xdg;         // $XDG_DATA_HOME, "@" standing for the test's root
        Home home;
        const char* dataOption;  // --data, "@" standing for the root
        bool prefixMoved;        // the binary's own prefix holds the data
        const char* dataDir;     // expected, "@" standing for the root
        const char* save;        // expected save file, relative to the root; "" none
        bool stored;             // the save file can be written there
        int loaded;              // marker read at start: 5 live save, 7 installed initial file
    };
    const Case cases[] = {
        {"handheld layout", DataWithSave, "@/xdg", HomeThere, nullptr, false, "data", "cwd/data/2.png", true, 5},
        {"handheld, first run", DataWithInitialOnly, nullptr, HomeThere, nullptr, false, "data",
         "cwd/data/2.png", true, 7},
        {"someone else's data/", ForeignData, nullptr, HomeThere, nullptr, false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", true, 7},
        {"installed, XDG_DATA_HOME", NoData, "@/xdg/deep", HomeThere, nullptr, false, "@/usr/share/troka",
         "xdg/deep/troka/2.png", true, 7},
        {"installed, XDG_DATA_HOME unset", NoData, nullptr, HomeThere, nullptr, false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", true, 7},
        {"installed, relative XDG_DATA_HOME", NoData, "xdg", HomeThere, nullptr, false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", true, 7},
        {"moved prefix", NoData, nullptr, HomeThere, nullptr, true, "@/opt/share/troka",
         "home/.local/share/troka/2.png", true, 7},
        {"--data elsewhere", DataWithSave, nullptr, HomeThere, "@/usr/share/troka", false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", true, 7},
        {"--data naming data/", DataWithSave, nullptr, HomeThere, "@/cwd/data", false, "data",
         "cwd/data/2.png", true, 5},
        {"home missing", NoData, nullptr, HomeMissing, nullptr, false, "@/usr/share/troka", "", false, 7},
        {"HOME unset", NoData, nullptr, HomeUnset, nullptr, false, "@/usr/share/troka", "", false, 7},
        {"home unwritable", NoData, nullptr, HomeUnwritable, nullptr, false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", false, 7},
        {"home read-only", NoData, nullptr, HomeReadOnly, nullptr, false, "@/usr/share/troka",
         "home/.local/share/troka/2.png", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // root ignores permissions; the unwritable home covers it there.
        if (c.home == HomeReadOnly && geteuid() == 0) continue;
        // Rows share one root, so the tree is rebuilt each time; a save left by the row before
        // would otherwise be loaded instead of the installed file.
        fs::remove_all(root);
        fs::create_directories(root / "cwd");
        // With a root of /tmp/r, "@/xdg/deep" becomes /tmp/r/xdg/deep, while "xdg" stays relative,
        // as the row for a relative XDG_DATA_HOME needs. Null becomes an empty string, so callers
        // must test the table's pointer and not the result.
        auto at = [&](const char* p) -> std::string {
            if (!p) return "";
            return p[0] == '@' ? root.string() + (p + 1) : p;
        };
        fs::path installed = root / (c.prefixMoved ? "opt/share/troka" : "usr/share/troka");
        touch(installed / "1.ttf");
        writeSave(installed / platform::InitialSaveName, 7);
        if (c.work == DataWithSave) writeSave(root / "cwd/data/2.png", 5);
        if (c.work == DataWithInitialOnly) writeSave(root / "cwd/data" / platform::InitialSaveName, 7);
        if (c.work == ForeignData) touch(root / "cwd/data/notes.txt");
        fs::path home = root / "home";
        if (c.home != HomeMissing) fs::create_directories(home);
        if (c.home == HomeUnwritable) touch(home / ".local");  // a file where the folder goes
        if (c.home == HomeReadOnly) fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
        // Taken before the game's code runs, to be compared at the end of the row.
        std::set<std::string> installedBefore = files(installed);
        // The handheld layout is recognised by a data/ relative to the working folder, so this has
        // to happen before the locations are resolved.
        fs::current_path(root / "cwd");

        // LocationInput is filled with bare pointers into these strings, so they are named
        // variables that last until the end of the row.
        std::string xdg = at(c.xdg), homeText = home.string(), data = at(c.dataOption);
        std::string usr = (root / "usr/share/troka").string(), opt = (root / "opt/share/troka").string();
        platform::LocationInput in;
        in.xdgDataHome = c.xdg ? xdg.c_str() : nullptr;
        in.home = c.home == HomeUnset ? nullptr : homeText.c_str();
        in.dataOption = c.dataOption ? data.c_str() : nullptr;
        // Both prefixes are passed in each row, but only one exists on disk. When the data lies
        // under usr, the lookup has to get past the first entry.
        in.installed[0] = opt.c_str();  // the binary's own prefix first
        in.installed[1] = usr.c_str();
        platform::Locations l = platform::resolveLocations(in);
        EXPECT_EQ(std::string(l.dataDir), at(c.dataDir));
        std::string save = c.save[0] ? (root / c.save).string() : "";
        // When the working folder's data/ is used, the save path is relative too. The table still
        // names it from the root, as cwd/data/2.png, because the checks on the written file need a
        // full path.
        if (c.work != NoData && std::string(c.dataDir) == "data") save = std::string("data/2.png");
        EXPECT_EQ(std::string(l.savePath), save);

        // Start, then save twice.
        harness::resetGlobals();
        platform::setLocations(l);
        ASSERT_TRUE(loadSaveFile());
        EXPECT_EQ(records.overallHighScore, c.loaded);
        // Differs from both markers, so reading 99 later can only come from the save written here.
        records.overallHighScore = 99;
        ::testing::internal::CaptureStderr();
        // The second write meets the file the first one made and must replace it. Where saving
        // fails, it shows that the message is not repeated.
        writeSaveFile();
        writeSaveFile();
        std::string err = ::testing::internal::GetCapturedStderr();

        if (c.stored) {
            std::vector<std::string> written = lines(root / c.save);
            ASSERT_EQ(written.size(), (size_t)SaveFileLines);
            EXPECT_EQ(written[0], "99");
            EXPECT_EQ(written[13], "1");
            EXPECT_EQ(err, "");
            // Neither write may leave a temporary file beside the save.
            EXPECT_FALSE(fs::exists(root / (std::string(c.save) + ".tmp")));
            // The next start reads the save, not the installed file.
            harness::resetGlobals();
            platform::setLocations(l);
            ASSERT_TRUE(loadSaveFile());
            EXPECT_EQ(records.overallHighScore, 99);
        } else {
            // Said once, and nothing was made in its place.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("playing on without saving"), std::string::npos) << err;
            // The unwritable home already holds one entry, the plain file .local, so 1 is its
            // untouched state. The other homes were empty or absent and must still list nothing.
            EXPECT_EQ(files(home).size(), c.home == HomeUnwritable ? 1u : 0u);
            // The listing is empty for an absent home as well as an empty one, so only this check
            // notices a home that was created.
            if (c.home == HomeMissing) {
                EXPECT_FALSE(fs::exists(home));
            }
        }
        // Nothing is ever written under the prefix.
        EXPECT_EQ(files(installed), installedBefore);
        // The comparison of names would miss a file overwritten in place, so the first value is
        // read back as well.
        EXPECT_EQ(lines(installed / platform::InitialSaveName).at(0), "7");
        if (c.work == DataWithInitialOnly) {
            EXPECT_EQ(lines(root / "cwd/data" / platform::InitialSaveName).at(0), "7");
        }
        // The next row deletes the tree, so the process must not still be standing in it.
        fs::current_path(TROKA_SOURCE_DIR);
        if (c.home == HomeReadOnly) fs::permissions(home, fs::perms::owner_all);
    }
}

// The binary's own prefix comes first, then the configured one.
TEST(InstalledData, LooksBesideTheBinaryFirst) {
    platform::LocationInput in = platform::processLocationInput(nullptr);
    ASSERT_NE(in.installed[0], nullptr);
    // On Linux this link names the running binary, so the expected path holds wherever the tests
    // were built.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    // The macro is a path relative to the binary's folder. Normalising both sides removes steps
    // such as "..", so that bin/../share and share compare equal.
    fs::path expected = (exe.parent_path() / TROKA_DATADIR_FROM_BINDIR).lexically_normal();
    EXPECT_EQ(fs::path(in.installed[0]).lexically_normal(), expected);
    EXPECT_STREQ(in.installed[1], TROKA_DATADIR);
}

}  // namespace
