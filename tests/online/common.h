// What the tests of the online pages share: the server the game under test
// speaks to, and which screen the game is on.
#pragma once

#include <cstring>
#include <string>

#include "platform/platform.h"

inline std::string serverUrl;

inline bool onScreen(const char* screen) {
    return platform::screenInput.screen && std::strcmp(platform::screenInput.screen, screen) == 0;
}
