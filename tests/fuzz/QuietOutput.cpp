// Part of every fuzz program: the code under test traces to standard output as well
// (TraceLog), which would bury a fuzz run's own report, so standard output goes nowhere.
#include <cstdio>

namespace {

[[maybe_unused]] const bool g_quiet = std::freopen("/dev/null", "w", stdout) != nullptr;

}  // namespace
