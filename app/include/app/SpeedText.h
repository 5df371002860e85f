// The download speed shown in the status bar.
#pragma once

#include <cstdint>
#include <string>

// "下载速度：%dB/秒" below 1 KiB/s, "下载速度：%0.2fKB/秒" below 1 MiB/s, else
// "下载速度：%0.2fMB/秒".
std::u16string SpeedText(uint32_t bytesPerSecond);
