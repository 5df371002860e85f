// What an app row shows for each step state: status text, progress bar, check box and the
// role of its action button. Pure functions, so the drawing code only applies them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One row element that a state either sets or leaves as it was.
struct RowStatus {
    std::optional<std::u16string> text;     // AppItemStatus text
    std::optional<bool> statusShown;        // AppItemStatus visible
    bool blue = false;                      // status text in the brand blue
    std::optional<bool> progressShown;      // AppItemProgress visible
    std::optional<int> progressValue;       // AppItemProgress value
    std::optional<bool> checkBoxEnabled;    // AppItemCheckbox enabled
    bool enableItem = false;                // the row itself is enabled too
    std::optional<bool> actionButtonShown;  // AppItemRepairBtn (whatever its name) visible
};

// `downloadPercent` is downloaded / total × 100 (0 while either is 0).
RowStatus StatusForState(int32_t state, double downloadPercent, int32_t repairPercent);

struct ActionButtonRole {
    const char16_t* controlName;  // the name the click handler dispatches on
    const char* imageBase;        // strip picture "<base>.png"
    bool enabled;
    bool greyedFifthFrame;  // the disabled look is the strip's fifth frame
};

ActionButtonRole ActionButtonRoleForState(int32_t state);

// Image description of one 90 × 28 frame of a button strip.
std::u16string ButtonFrameImage(const char* imageBase, int frame);

// "%0.2f GB", "%0.2f MB", "%0.2f KB", "%d Bytes", or "正在获取中..." for 0.
std::u16string SizeText(uint64_t bytes);

// "V%s → V%s" when `latest` is newer than `installed`, else nothing.
std::optional<std::u16string> UpgradeHint(const std::u16string& installed,
                                          const std::u16string& latest);
