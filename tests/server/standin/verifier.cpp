// Stands in for the game as the server's verifier. It can write nothing (the
// server fences it in), so what it finds it says in its answer: with
// <data>/refuse there, it refuses the replay with a report of what it was
// given to work with (descriptors, limits) and what it could reach (the file
// named in <data>/probe, a file of its own, a socket). It waits <data>/sleep
// seconds if that file is there; otherwise it passes the replay.
//
//   verifier --data DIR --verify FILE
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string readLine(const std::string& path) {
    std::string line;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, f)) line = buffer;
        std::fclose(f);
    }
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

std::string report(const std::string& dir) {
    std::string out;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            char target[512] = {};
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            out += std::string("fd ") + e->d_name + " " + (n > 0 ? target : "?") + "\n";
        }
        closedir(d);
    }
    struct {
        const char* name;
        int resource;
    } limits[] = {{"files", RLIMIT_NOFILE}, {"fsize", RLIMIT_FSIZE}, {"nproc", RLIMIT_NPROC},
                  {"cpu", RLIMIT_CPU},      {"as", RLIMIT_AS}};
    for (auto& l : limits) {
        rlimit r;
        getrlimit(l.resource, &r);
        out += std::string("limit ") + l.name + " " +
               (r.rlim_cur == RLIM_INFINITY ? std::string("none") : std::to_string(r.rlim_cur)) + "\n";
    }
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "NoNewPrivs:", 11) == 0) out += line;
        std::fclose(f);
    }
    std::string probe = readLine(dir + "/probe");
    if (!probe.empty()) {
        int fd = open(probe.c_str(), O_RDONLY);
        out += fd >= 0 ? "probe read\n" : "probe denied\n";
        if (fd >= 0) close(fd);
    }
    int fd = open((dir + "/written").c_str(), O_WRONLY | O_CREAT, 0600);
    out += fd >= 0 ? "write done\n" : "write denied\n";
    if (fd >= 0) close(fd);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    out += s >= 0 ? "socket made\n" : "socket denied\n";
    if (s >= 0) close(s);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[1], "--data") != 0) return 2;
    std::string dir = argv[2];
    std::string seconds = readLine(dir + "/sleep");
    if (!seconds.empty()) sleep((unsigned)std::atoi(seconds.c_str()));
    if (access((dir + "/refuse").c_str(), F_OK) == 0) {
        // One line, as the server reads: the report's lines joined by "; ".
        std::string text;
        for (char c : report(dir)) {
            if (c == '\n')
                text += "; ";
            else if (c == '"' || c == '\\')
                text += '?';
            else if (c == '\t')
                text += ' ';
            else
                text += c;
        }
        std::printf("{\"ok\":false,\"reason\":\"%s\"}\n", text.c_str());
        return 1;
    }
    // The line the game's --verify --json gives for a game it accepts.
    std::printf("{\"ok\":true,\"reason\":\"\",\"scores\":[1],\"hintsUsed\":0,\"creditedTime\":0}\n");
    return 0;
}
