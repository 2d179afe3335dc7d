#include "server/verify.h"

#include "server/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

constexpr size_t OutputCap = 4096;

long long nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

}  // namespace

VerifyResult verifyReplay(const VerifyConfig& config, const std::string& bytes) {
    VerifyResult result;
    if (config.program.empty() || access(config.program.c_str(), X_OK) != 0) {
        result.reason = "no verifier on this server";
        return result;
    }
    char path[] = "/tmp/troka-verify-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        result.reason = "cannot write a temporary file";
        return result;
    }
    bool written = writeAll(fd, bytes);
    close(fd);
    if (!written) {
        unlink(path);
        result.reason = "cannot write a temporary file";
        return result;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        unlink(path);
        result.reason = "cannot start the verifier";
        return result;
    }
    // Everything the child needs is built before fork: after it, only calls
    // that are safe in a child of a threaded process.
    std::vector<std::string> args = {config.program};
    if (!config.data.empty()) {
        args.push_back("--data");
        args.push_back(config.data);
    }
    args.push_back("--verify");
    args.push_back("--json");
    args.push_back(path);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string home = std::string("HOME=") + (getenv("HOME") ? getenv("HOME") : "/tmp");
    std::string envVideo = "SDL_VIDEODRIVER=dummy", envAudio = "SDL_AUDIODRIVER=dummy";
    std::string envPath = "PATH=/usr/bin:/bin";
    char* envp[] = {envVideo.data(), envAudio.data(), home.data(), envPath.data(), nullptr};
    rlimit cpu{(rlim_t)config.cpuSeconds, (rlim_t)config.cpuSeconds + 1};
    rlimit mem{(rlim_t)config.memoryBytes, (rlim_t)config.memoryBytes};
    rlimit core{0, 0};
    rlimit files{(rlim_t)config.maxFiles, (rlim_t)config.maxFiles};
    rlimit fileSize{(rlim_t)config.maxFileBytes, (rlim_t)config.maxFileBytes};
    // No processes of its own: the game verifies on one thread.
    rlimit procs{0, 0};
    SandboxPlan sandbox = verifierSandbox(config.program, config.data, path);

    // vfork: the child borrows this thread's memory until it execs instead of
    // copying the server's page tables, which would hold up every other
    // thread of the server while it ran. Until then the child only makes
    // system calls over what was built above.
    pid_t pid = vfork();
    if (pid == 0) {
        // Verifying waits; the players' shots do not: from here on, not only
        // once it runs the game (closing the server's descriptors is work too).
        setpriority(PRIO_PROCESS, 0, 10);
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // Whatever the server holds open (the listener, the clients, the
        // database) stays out of reach: CLOEXEC on every one is not enough,
        // a library may open one without it.
        if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
            for (int fd = 3; fd < 65536; ++fd) close(fd);
        enterSandbox(sandbox);
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &mem);
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_NOFILE, &files);
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_NPROC, &procs);
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        unlink(path);
        result.reason = "cannot start the verifier";
        return result;
    }
    std::string output;
    bool timedOut = false;
    long long deadline = nowMs() + config.wallSeconds * 1000LL;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int n = poll(&p, 1, (int)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buffer[4096];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;  // the child closed its end: it is ending
        // Past the cap the rest is read and dropped, so a flood cannot block the child either.
        if (output.size() < OutputCap) output.append(buffer, std::min((size_t)got, OutputCap - output.size()));
    }
    if (timedOut) kill(-pid, SIGKILL), kill(pid, SIGKILL);
    close(out[0]);
    int status = 0;
    // After EOF the child ends promptly; a child that kept the pipe open past
    // EOF is still bounded by the wall clock below.
    for (;;) {
        pid_t w = waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (nowMs() > deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            timedOut = true;
            waitpid(pid, &status, 0);
            break;
        }
        if (w == 0) usleep(2000);
    }
    unlink(path);
    if (timedOut) {
        result.reason = "the verifier ran out of time";
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.reason = std::string("the verifier stopped on signal ") + std::to_string(WTERMSIG(status));
        return result;
    }
    // One JSON line: the boards rank its values, never the file's header.
    nlohmann::json j = nlohmann::json::parse(output.substr(0, output.find('\n')), nullptr, false);
    auto integer = [&](const char* key) { return j.contains(key) && j[key].is_number_integer(); };
    bool whole = j.is_object() && j.contains("ok") && j["ok"].is_boolean();
    if (WEXITSTATUS(status) == 0 && whole && j["ok"] && j.contains("scores") && j["scores"].is_array() &&
        !j["scores"].empty() && j["scores"][0].is_number_integer() && integer("hintsUsed") && integer("creditedTime")) {
        result.ok = true;
        result.game.score = j["scores"][0].get<int64_t>();
        result.game.hintsUsed = j["hintsUsed"].get<int32_t>();
        result.game.creditedTime = j["creditedTime"].get<int32_t>();
        return result;
    }
    // The game's own reason says why.
    std::string line = whole && j.contains("reason") && j["reason"].is_string() ? j["reason"].get<std::string>() : "";
    result.reason = "the replay does not verify" + (line.empty() ? std::string() : ": " + line);
    return result;
}
