// Stands in for the game as the server's verifier: says what it was given
// to work with (descriptors, limits) in <data>/report, waits <data>/sleep
// seconds if that file is there, then passes the replay.
//
//   verifier --data DIR --verify FILE
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[1], "--data") != 0) return 2;
    std::string dir = argv[2];
    // Looked at before the report is opened, so it does not see itself.
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            char target[512] = {};
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            fds += std::string(e->d_name) + " " + (n > 0 ? target : "?") + "\n";
        }
        closedir(d);
    }
    std::string report = fds;
    struct {
        const char* name;
        int resource;
    } limits[] = {{"files", RLIMIT_NOFILE}, {"fsize", RLIMIT_FSIZE}, {"nproc", RLIMIT_NPROC},
                  {"cpu", RLIMIT_CPU},      {"as", RLIMIT_AS}};
    for (auto& l : limits) {
        rlimit r;
        getrlimit(l.resource, &r);
        report += std::string("limit ") + l.name + " " +
                  (r.rlim_cur == RLIM_INFINITY ? std::string("none") : std::to_string(r.rlim_cur)) + "\n";
    }
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "NoNewPrivs:", 11) == 0) report += line;
        std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/report").c_str(), "w")) {
        std::fputs(report.c_str(), f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/runs").c_str(), "a")) {
        std::fputs("run\n", f);
        std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/sleep").c_str(), "r")) {
        int seconds = 0;
        if (std::fscanf(f, "%d", &seconds) == 1) sleep((unsigned)seconds);
        std::fclose(f);
    }
    // The line the game's --verify --json gives for a game it accepts.
    std::printf("{\"ok\":true,\"reason\":\"\",\"scores\":[1],\"hintsUsed\":0,\"creditedTime\":0}\n");
    return 0;
}
