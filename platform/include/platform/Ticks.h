// Millisecond ticks of the monotonic clock and sleeping.
#pragma once

#include <cstdint>

// Milliseconds of CLOCK_MONOTONIC as a 32-bit count that wraps about every 49.7 days;
// compare ticks only by unsigned subtraction.
uint32_t GetTickCount();

void SleepMs(uint32_t milliseconds);
