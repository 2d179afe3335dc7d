#include "server/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

// Debian 12's kernel headers stop at version 2; the newer rights have fixed
// values, and an older kernel is never asked for them.
constexpr uint64_t FsExecute = 1ULL << 0, FsWriteFile = 1ULL << 1, FsReadFile = 1ULL << 2, FsReadDir = 1ULL << 3,
                   FsTruncate = 1ULL << 14, FsIoctlDev = 1ULL << 15;
constexpr uint64_t NetBindTcp = 1ULL << 0, NetConnectTcp = 1ULL << 1;
constexpr uint64_t ScopeAbstractUnix = 1ULL << 0, ScopeSignal = 1ULL << 1;
// The rights a rule on a file (not a folder) may carry.
constexpr uint64_t FileRights = FsExecute | FsWriteFile | FsReadFile | FsTruncate | FsIoctlDev;

struct RulesetAttr {
    uint64_t fs;
    uint64_t net;
    uint64_t scoped;
};

uint64_t handledFs(int version) {
    uint64_t all = (1ULL << 13) - 1;  // version 1: execute .. make_sym
    if (version >= 2) all |= 1ULL << 13;
    if (version >= 3) all |= FsTruncate;
    if (version >= 5) all |= FsIoctlDev;
    return all;
}

// socket() refused with EACCES but for netlink; everything else as it was. Unknown machines
// get no filter (false).
bool refuseSockets() {
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // x32's numbers would be another way to the same call.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (uint32_t)SYS_socket, 0, 3),
        // Netlink only: SDL asks the kernel about devices that way, and
        // retries without end when refused.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (uint32_t)AF_NETLINK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{(unsigned short)(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#endif
}

}  // namespace

int sandboxLandlockVersion() {
    long v = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return v > 0 ? (int)v : 0;
}

SandboxPlan verifierSandbox(const std::string& program, const std::string& data, const std::string& replay) {
    const uint64_t readDir = FsReadFile | FsReadDir, run = FsReadFile | FsReadDir | FsExecute;
    SandboxPlan plan;
    // The system's programs and libraries (on a merged /usr, /lib and /bin
    // lead there); the loader's cache and the clock's zone; the process's own
    // /proc (another process's needs ptrace rights, which Landlock withholds).
    for (const char* dir : {"/usr", "/lib", "/lib64", "/lib32", "/bin"}) plan.paths.push_back({dir, run});
    plan.paths.push_back({"/etc/ld.so.cache", FsReadFile});
    plan.paths.push_back({"/etc/localtime", FsReadFile});
    plan.paths.push_back({"/proc", readDir});
    plan.paths.push_back({"/dev/null", FsReadFile | FsWriteFile});
    plan.paths.push_back({program, FsReadFile | FsExecute});
    // Its data: named, or wherever the game looks when none is: data/ in the
    // folder it starts in (the server's), data/ beside it (a portable game),
    // an installed game's share folder.
    if (!data.empty()) {
        plan.paths.push_back({data, readDir});
    } else {
        plan.paths.push_back({"data", readDir});
        size_t slash = program.rfind('/');
        std::string dir = slash == std::string::npos ? "." : program.substr(0, slash);
        for (const char* under : {"/data", "/../share/games/troka", "/../share/troka"})
            plan.paths.push_back({dir + under, readDir});
    }
    plan.paths.push_back({replay, FsReadFile});
    return plan;
}

bool enterSandbox(const SandboxPlan& plan) {
    // Landlock and seccomp both need it, and it is wanted anyway.
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    bool whole = refuseSockets();
    int version = sandboxLandlockVersion();
    if (version == 0) return false;
    RulesetAttr attr{handledFs(version), version >= 4 ? NetBindTcp | NetConnectTcp : 0,
                     version >= 6 ? ScopeAbstractUnix | ScopeSignal : 0};
    size_t size = version >= 6 ? sizeof attr : version >= 4 ? 2 * sizeof(uint64_t) : sizeof(uint64_t);
    int ruleset = (int)syscall(SYS_landlock_create_ruleset, &attr, size, 0);
    if (ruleset < 0) return false;
    for (const SandboxPlan::Path& p : plan.paths) {
        int fd = open(p.path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;  // not on this machine
        landlock_path_beneath_attr rule{};
        rule.allowed_access = p.access & attr.fs;
        rule.parent_fd = fd;
        // A file takes only a file's rights; a folder takes them all.
        if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
            rule.allowed_access &= FileRights;
            syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        }
        close(fd);
    }
    bool fenced = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    return whole && fenced;
}
