// What deleting a download does with the files it has written: a task's part files, a node's
// data file and its resume log.
#pragma once

#include <cstdint>

enum class DeleteMode : int32_t {
    KeepFiles = 0,    // flushed and left for a later download of the same package to resume
    RemoveFiles = 1,  // removed (a task's finished package is not among them)
};
