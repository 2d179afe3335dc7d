// What the build fixes: the version and where an installed copy keeps its
// data. CMake writes troka_version.h and troka_paths.h; the fallbacks let a bare build compile.
#pragma once

#if __has_include("troka_version.h")
#include "troka_version.h"
#endif
#if __has_include("troka_paths.h")
#include "troka_paths.h"
#endif

#ifndef TROKA_VERSION
#define TROKA_VERSION "1.0.0"
#endif
// The installed data folder, absolute, as configured.
#ifndef TROKA_DATADIR
#define TROKA_DATADIR "/usr/local/share/troka"
#endif
// The same folder seen from the installed binary's folder, so a moved prefix still works.
#ifndef TROKA_DATADIR_FROM_BINDIR
#define TROKA_DATADIR_FROM_BINDIR "../share/troka"
#endif
