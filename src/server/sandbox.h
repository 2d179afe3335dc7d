// The fence round a verifier child, raised between fork and exec: a hostile
// replay that took over the game could still read the system's programs and
// libraries, its own program, its data and the one replay, and nothing else;
// it could write no file, open no socket and signal nobody outside itself.
// Built on Landlock (file system, TCP, signals and abstract sockets) and a
// seccomp filter that refuses socket() (but netlink); a kernel without Landlock keeps the
// rest of the child's limits, and the server says so when it starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SandboxPlan {
    struct Path {
        std::string path;
        uint64_t access = 0;  // what may be done beneath it
    };
    std::vector<Path> paths;
};

// The kernel's Landlock version, 0 when it has none.
int sandboxLandlockVersion();
// What a verifier running `program` with `data` (empty: none) may read,
// with the replay at `replay`.
SandboxPlan verifierSandbox(const std::string& program, const std::string& data, const std::string& replay);
// In the child, after fork: only calls safe there. False when a part could
// not be raised (no Landlock, an unknown machine for the filter); what could
// be raised stays.
bool enterSandbox(const SandboxPlan& plan);
