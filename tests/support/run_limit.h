// How long a program that a test starts may run before it is taken to hang and is ended: the one
// limit of the launcher, on POSIX (launch.h) and on Windows (launch_win32.h).
#pragma once

#include <chrono>

namespace e2e {

inline constexpr std::chrono::milliseconds RunLimit = std::chrono::seconds(20);

}  // namespace e2e
