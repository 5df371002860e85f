/*
 * Formats a download rate with the unit chosen by size. For example, 1536 bytes per second reads
 * as 1.50KB, and 2097152 reads as 2.00MB.
 */
#include "app/SpeedText.h"

#include <cstdio>

#include "common/CodePage.h"

std::u16string SpeedText(uint32_t bytesPerSecond) {
    char text[64];
    if (bytesPerSecond < 1024) {
        std::snprintf(text, sizeof text, "下载速度：%uB/秒", bytesPerSecond);
    } else if (bytesPerSecond < 1048576) {
        std::snprintf(text, sizeof text, "下载速度：%0.2fKB/秒", bytesPerSecond / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "下载速度：%0.2fMB/秒", bytesPerSecond / 1048576.0);
    }
    return CodePageToWide(text, CP_UTF8);
}
