// What an app row shows for each step state: status text, progress bar, check box and the
// role of its action button. Pure functions, so the drawing code only applies them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceCommand.h"

// One row element that a state either sets or leaves as it was.
struct RowStatus {
    std::optional<std::u16string> text;     // AppItemStatus text
    std::optional<bool> statusShown;        // AppItemStatus visible
    bool blue = false;                      // status text in the brand blue
    std::optional<bool> progressShown;      // AppItemProgress visible
    std::optional<int> progressValue;       // AppItemProgress value
    bool enableItem = false;                // the row itself is enabled too
    std::optional<bool> actionButtonShown;  // AppItemRepairBtn (whatever its name) visible
};

// `downloadPercent` is downloaded / total × 100 (0 while either is 0); `waiting`: the device
// steps have not begun (the repair waits for the ones queued before it).
RowStatus StatusForState(int32_t state, double downloadPercent, int32_t repairPercent,
                         bool waiting = false);

// What the line under a row's name is made from.
struct RowFigures {
    int32_t state = 0;
    uint64_t downloaded = 0;    // package bytes so far
    uint64_t total = 0;         // package bytes in all; 0 while unknown
    double bytesPerSecond = 0;  // of the running transfer; 0 while unknown
    int32_t deviceStep = 0;     // the running device step (RepairStep); 0 while it waits
    uint64_t stepDone = 0;      // bytes the device step has carried so far
    uint64_t stepTotal = 0;     // bytes the device step carries in all; 0 while unknown
    int32_t stepPercent = 0;    // the install's own percentage
    std::u16string failure;     // why the last repair failed
    std::vector<DataLink> linksNotRestored;  // of the last repair, which otherwise succeeded
};

// The line under the name: what the running step is doing (with bytes, speed and time left
// when known), why a repair failed, which links a repair could not restore, or why an app
// cannot be repaired. Empty when there is nothing to add.
std::u16string DetailLine(const RowFigures& figures);

// "有 2 个链接未能恢复到手机：Documents/a → ../b；Library/c → d", naming at most `shown` of
// the links ("…" for the rest); empty when there are none.
std::u16string LinksNotRestoredText(const std::vector<DataLink>& links, size_t shown);

struct ActionButtonRole {
    const char16_t* controlName;  // the name the click handler dispatches on
    const char* imageBase;        // strip picture "<base>.png"; null: a plain text, no images
    bool enabled;
    bool greyedFifthFrame;              // the disabled look is the strip's fifth frame
    const char16_t* text = u"";         // shown on the button
    const char16_t* toolTip = nullptr;  // why the button cannot act; null: the row's own tooltip
};

ActionButtonRole ActionButtonRoleForState(int32_t state);

// Image description of one 90 × 28 frame of a button strip.
std::u16string ButtonFrameImage(const char* imageBase, int frame);

// "%0.2f GB", "%0.2f MB", "%0.2f KB", "%d Bytes", or "正在获取中..." for 0.
std::u16string SizeText(uint64_t bytes);

// "12 秒" or, from a minute on, "3 分钟" (rounded up).
std::u16string DurationText(double seconds);

// "V%s": a version as every column shows it.
std::u16string VersionText(const std::u16string& version);

// "V%s → V%s" when `latest` is newer than `installed`, else nothing.
std::optional<std::u16string> UpgradeHint(const std::u16string& installed,
                                          const std::u16string& latest);
