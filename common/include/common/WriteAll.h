// Writing a whole buffer to a file: write(2) and pwrite(2) may write fewer bytes than asked or
// be interrupted by a signal before writing anything.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Writes all `length` bytes at the file position, continuing after short writes and
// interruptions; false on an error (errno tells which).
bool WriteAll(int fd, const char* bytes, size_t length);

// The same at `offset`, leaving the file position alone.
bool WriteAllAt(int fd, const char* bytes, size_t length, off_t offset);
