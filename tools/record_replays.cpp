// Records the golden replays: the real game, headless, played by the scripted
// player of the tests from fixed seeds, one game per file (tools/record-replays.sh).
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/replayfile.h"
#include "app/settings.h"
#include "app/startup.h"
#include "engine/gamestate.h"
#include "harness.h"
#include "modes/challenges.h"
#include "modes/modes.h"
#include "replay_script.h"

namespace fs = std::filesystem;

namespace {

// Plays each game of a fixed table through the test harness and keeps the replay file it leaves.
// For each row, main makes a new work directory, sets the globals here, lets the harness run entry
// with the player acting every frame, then reads the replay back and copies it out under the row's
// name.
ScriptedPlayer player;
// entry takes no arguments, so main leaves the game to start here before each run.
void (*startGame)() = nullptr;

// finish is reached only once the game has returned, so a game that never ends runs into the frame
// limit instead.
void entry() {
    startUp();
    startGame();
    harness::finish();
}

void multiPlayer() { playMenuGame(multiPlayerSetup(4, 20, 0, 1)); }
// Makes an argument-free function per level to fit the table: challenge<8> calls
// startChallenge(8).
template <int Level> void challenge() { startChallenge(Level); }

struct Game {
    const char* file;
    void (*start)();
    int quitAt;
    uint32_t seed;
};
const Game games[] = {
    {"free-play", startFreePlay, 1500, 11},
    {"no-miss", startNoMiss, 3000, 12},
    {"fixed-timer", startFixedTimer, 4000, 13},
    {"relative-timer", startRelativeTimer, 4000, 14},
    {"multi-player", multiPlayer, 6000, 15},
    {"challenge-01", challenge<1>, 9000, 16},
    {"challenge-08", challenge<8>, 4000, 17},
    {"challenge-09", challenge<9>, 6000, 18},
    {"challenge-11", challenge<11>, 6000, 19},
    {"challenge-19", challenge<19>, 4000, 20},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    // Made absolute first, so a relative OUTDIR still holds if the current directory changes
    // later.
    fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    int failures = 0;
    for (const Game& g : games) {
        harness::makeWorkDir();
        // Resets everything the last game left in the player, so it has to come before quitAt and
        // state are set.
        player = ScriptedPlayer{};
        player.quitAt = g.quitAt;
        player.state = g.seed;
        // One seed gives two different starts: for 11, the player gets 11 and the deal 87109.
        fixedGameSeed = g.seed * 7919;
        startGame = g.start;
        harness::RunEnd end = harness::run([](uint64_t) { player.onFrame(); }, 60000, entry);
        Replay r;
        char why[200];
        fs::path file = out / (std::string(g.file) + ".replay");
        // The replay is read only after a finished run. The message below makes the same test, so
        // why is printed only when the reader was called.
        if (end != harness::Finished || !readReplayFile(lastReplayPath().c_str(), &r, why, sizeof why)) {
            std::fprintf(stderr, "%s: no replay (%s)\n", g.file, end != harness::Finished ? "the game did not end" : why);
            // A failed game is counted and the rest are still recorded; the exit code then becomes
            // 1.
            ++failures;
        } else {
            fs::copy_file(lastReplayPath(), file, fs::copy_options::overwrite_existing);
            static const char* const results[4] = {"", "stopped", "reached", "abandoned"};
            std::printf("%s: %s, %d shots, score %d, %d frames, %s, %zu bytes\n", file.filename().c_str(),
                        replayGameName(r.header).c_str(), (int)r.header.shots, (int)r.header.scores[0],
                        (int)r.header.frames, results[r.header.result], (size_t)fs::file_size(file));
        }
        harness::cleanUp();
    }
    return failures ? 1 : 0;
}
