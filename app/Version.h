#pragma once
// The program's version as the build sets it (the project version of CMakeLists.txt).

#ifndef DAVKOVNA_VERSION
#define DAVKOVNA_VERSION "0"
#endif

inline constexpr const char* kDavkovnaVersion = DAVKOVNA_VERSION;
