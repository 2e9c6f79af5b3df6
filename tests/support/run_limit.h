// How long a program that a test starts may run, or take to print what a test waits for, before
// it is taken to hang and is ended: the one limit of the launcher, on POSIX (launch.h) and on
// Windows (launch_win32.h). Only a failing test ever waits it out, so it is long: under Wine in
// the emulated PC, beside builds, a start of the program alone has taken over ten seconds.
#pragma once

#include <chrono>

namespace e2e {

inline constexpr std::chrono::milliseconds RunLimit = std::chrono::seconds(60);

}  // namespace e2e
