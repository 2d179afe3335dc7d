// A replay checked by the game itself, in a child process of its own: a
// crash, a hang or a flood of output is a refusal, never the server's end.
#pragma once

#include <string>

#include "protocol/boards.h"

struct VerifyConfig {
    std::string program;  // the game's binary
    std::string data;     // its --data folder, empty for its own default
    int wallSeconds = 10;
    int cpuSeconds = 5;
    long memoryBytes = 1024L << 20;
    int maxFiles = 64;
    long maxFileBytes = 1L << 20;
};

struct VerifyResult {
    bool ok = false;
    std::string reason;  // why not, in one line
    VerifiedGame game;   // when ok: what the game played back did (its --verify --json)
    std::string replay;  // the bytes verified, handed on to what stores them
};

// Blocking: run it on a worker thread.
VerifyResult verifyReplay(const VerifyConfig& config, const std::string& bytes);
