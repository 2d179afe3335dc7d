// Boards for the rules core written as ten row strings: '.' empty, '1'..'6'
// a kind; missing rows and columns are empty.
#pragma once

#include <string>
#include <vector>

#include "core/rules.h"

typedef std::vector<std::string> Rows;

inline BoardKinds boardFromRows(const Rows& rows) {
    BoardKinds b;
    for (int r = 0; r < BoardSize; ++r)
        for (int c = 0; c < BoardSize; ++c) {
            char ch = r < (int)rows.size() && c < (int)rows[r].size() ? rows[r][c] : '.';
            b.kind[c][r] = ch == '.' ? 0 : ch - '0';
        }
    return b;
}
