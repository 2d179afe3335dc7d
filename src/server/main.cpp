// troka-server: the online side of the game (players, the daily board, the
// record boards, online Multi-Player).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/app.h"
#include "server/sandbox.h"
#include "server/net.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: troka-server [--listen ADDRESS:PORT] [--db sqlite:PATH | --db postgresql://...]\n"
                 "                    [--site DIR] [--verifier TROKA_BINARY] [--data DIR]\n"
                 "                    [--rate-address PER_SECOND] [--rate-player PER_SECOND]\n"
                 "                    [--sqlite-sync full|normal] [--daily-grace SECONDS] [--daily-pace N]\n"
                 "                    [--verify-seconds SECONDS]\n"
                 "                    [--trust-proxy ADDRESS]\n"
                 "                    [--verify-queue N] [--connections-per-address N] [--over-cap-hold SECONDS]\n"
                 "                    [--refusal-hold MS]\n"
                 "                    [--streams-per-address N] [--streams N] [--stream-lifetime SECONDS]\n"
                 "       troka-server ban NAME [--db ...]\n");
}

// Makes every missing folder along the path, parents first, since mkdir makes one level only.
// Starting at 1 keeps a leading slash from giving an empty name: "/a/b" tries "/a", then "/a/b".
// An empty path makes nothing and succeeds.
bool makeDirs(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // A part that exists already keeps its mode; 0700 goes only to those made here.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// systemd's StateDirectory, else the XDG state folder.
std::string stateFolder() {
    if (const char* s = getenv("STATE_DIRECTORY"); s && *s) {
        std::string first = s;
        // The variable can list several folders split by colons: "/a:/b" gives "/a". With no
        // colon, find returns npos and substr keeps the whole.
        return first.substr(0, first.find(':'));
    }
    if (const char* x = getenv("XDG_STATE_HOME"); x && *x) return std::string(x) + "/troka-server";
    const char* home = getenv("HOME");
    // Without a HOME the path is relative, so the state lands under the working directory.
    return std::string(home && *home ? home : ".") + "/.local/state/troka-server";
}

// The game installed beside the server.
std::string besideUs() {
    char self[PATH_MAX];
    // readlink writes no closing zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    std::string path = self;
    // The slash stays: "/usr/bin/troka-server" becomes "/usr/bin/troka".
    return path.substr(0, path.rfind('/') + 1) + "troka";
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the database, the ban or the serving fails, and 0
// otherwise.
int main(int argc, char** argv) {
    // Writing to a connection the client has closed would otherwise kill the process; ignored, the
    // write just returns an error.
    signal(SIGPIPE, SIG_IGN);
    std::string listen = "127.0.0.1:8470", db, site, verifier, data, banName;
    bool fullSync = true;
    App app;
    NetLimits limits;
    int first = 1;
    // "ban" counts only as the first argument. The options after its name go through the same loop
    // as the server's, so --db picks the database for both.
    if (argc > 1 && std::strcmp(argv[1], "ban") == 0) {
        if (argc < 3) return usage(), 2;
        banName = argv[2];
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it. When there is none, or the caller rejects
        // what it got, no later test matches the option and the loop ends in usage.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string number;
        if (a == "--listen" && value(listen)) continue;
        if (a == "--db" && value(db)) continue;
        if (a == "--site" && value(site)) continue;
        if (a == "--verifier" && value(verifier)) continue;
        if (a == "--data" && value(data)) continue;
        if (a == "--sqlite-sync" && value(number) && (number == "full" || number == "normal")) {
            fullSync = number == "full";
            continue;
        }
        // Tests: a short grace, and a game that may go faster than its frames.
        if (a == "--daily-grace" && value(number) && std::atof(number.c_str()) > 0) {
            // Given in seconds, kept in milliseconds: 0.5 becomes 500.
            app.dailyTiming.graceMs = 1000 * std::atof(number.c_str());
            continue;
        }
        if (a == "--daily-pace" && value(number) && std::atof(number.c_str()) >= 1) {
            app.dailyTiming.pace = std::atof(number.c_str());
            continue;
        }
        // A busy machine's: verifying runs at nice 10, so its wall clock stretches with the load.
        if (a == "--verify-seconds" && value(number) && std::atoi(number.c_str()) > 0) {
            app.verifier.wallSeconds = std::atoi(number.c_str());
            continue;
        }
        // Only stored here; serve parses it and refuses what is no address.
        if (a == "--trust-proxy" && value(limits.trustProxy)) continue;
        struct {
            const char* name;
            int* to;
            int least;  // a hold of 0 answers at once
        } counts[] = {{"--verify-queue", &limits.verifyQueue, 1},
                      {"--connections-per-address", &limits.connectionsPerAddress, 1},
                      {"--over-cap-hold", &limits.overCapHoldSeconds, 0},
                      {"--refusal-hold", &limits.refusalHoldMs, 0},
                      {"--streams-per-address", &limits.streamsPerAddress, 1},
                      {"--streams", &limits.streams, 1},
                      {"--stream-lifetime", &limits.streamLifetimeSeconds, 1}};
        // A continue inside the inner loop would only move on to the next row, so the match is
        // carried out in this flag.
        bool counted = false;
        for (auto& c : counts) {
            if (a != c.name || !value(number)) continue;
            // atoi reads what is no number as 0: only "0" itself is 0.
            int n = std::atoi(number.c_str());
            // "--over-cap-hold 0" passes, but "--over-cap-hold x" also reads as 0 and is refused;
            // "--streams 0" falls below its least of 1.
            if (n >= c.least && (n > 0 || number == "0")) {
                *c.to = n;
                counted = true;
                break;
            }
        }
        if (counted) continue;
        if (a == "--rate-address" && value(number)) {
            app.limits.addressPerSecond = std::atof(number.c_str());
            // The burst follows the rate: 5 a second allows 10 at once here, and 20 for a player
            // below.
            app.limits.addressBurst = 2 * app.limits.addressPerSecond;
            continue;
        }
        if (a == "--rate-player" && value(number)) {
            app.limits.playerPerSecond = std::atof(number.c_str());
            app.limits.playerBurst = 4 * app.limits.playerPerSecond;
            continue;
        }
        // For the tests: rated games short enough to finish or time out at once.
        if (a == "--rated-turns" && value(number)) {
            app.playNowRules.turns = std::atoi(number.c_str());
            continue;
        }
        if (a == "--rated-turn-seconds" && value(number)) {
            app.playNowRules.turnSeconds = std::atoi(number.c_str());
            continue;
        }
        // The whole command line is checked before any folder is made or database opened.
        usage();
        return 2;
    }
    // Only the default database gets its folder made; a path given with --db is passed on as it
    // is.
    if (db.empty()) {
        std::string folder = stateFolder();
        if (!makeDirs(folder)) {
            std::fprintf(stderr, "troka-server: cannot make %s\n", folder.c_str());
            return 1;
        }
        db = "sqlite:" + folder + "/troka.sqlite";
    }
    std::string error;
    if (!appOpen(app, db, fullSync, error)) {
        std::fprintf(stderr, "troka-server: %s\n", error.c_str());
        return 1;
    }
    // A ban needs just the open database, so it ends here without listening on a port.
    if (!banName.empty()) {
        if (!banPlayer(app, banName)) {
            std::fprintf(stderr, "troka-server: no player named %s\n", banName.c_str());
            return 1;
        }
        std::printf("banned %s\n", banName.c_str());
        return 0;
    }
    app.site = site;
    // An empty name from besideUs means the server's own path could not be read.
    app.verifier.program = verifier.empty() ? besideUs() : verifier;
    app.verifier.data = data;
    // Only a warning: the server starts all the same.
    if (sandboxLandlockVersion() == 0)
        std::fprintf(stderr, "troka-server: this kernel has no Landlock: the verifier can read what the server can\n");
    // Blocks until SIGINT or SIGTERM. Before it returns true it has joined the database thread and
    // the verify workers, so nothing still uses the database when it is closed below.
    if (!serve(app, listen, limits, error)) {
        std::fprintf(stderr, "troka-server: %s\n", error.c_str());
        return 1;
    }
    dbClose(app.db);
    return 0;
}
