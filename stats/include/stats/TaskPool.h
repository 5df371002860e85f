// The background task pool: four threads that take tasks from one queue in the order they
// were posted. The statistics sender occupies one of them for good; the others run the
// catalogue queries.
#pragma once

using TaskFunction = void* (*)(void* argument);

inline constexpr int kTaskPoolThreads = 4;

// Creates the queue and starts the pool's threads; later calls do nothing. The threads are
// never stopped and end with the process.
void StartTaskPool();

// Queues `function(argument)` (its result is ignored) and wakes the threads that are idle
// at that moment; a busy thread finds the task at its next look, at most a second later.
// Blocks the caller for 50 ms.
void PostTask(TaskFunction function, void* argument);

// Body of each pool thread; never returns.
void ProcessThread();
