// The system's diagnostic output: printf-style traces to the debugger channel (standard error
// here) and, for TraceLog, also to standard output. Each message is written in one call under
// a lock so concurrent traces never interleave inside a line.
#pragma once

#include <string>

// Longest formatted text kept; longer messages are cut to this many characters.
inline constexpr int kTraceMaxChars = 4094;

// Writes the message to the debugger channel and to standard output; returns the number of
// characters written to standard output.
int TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message to the debugger channel only.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string FormatLocalTime();
