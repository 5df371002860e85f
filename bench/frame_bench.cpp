// Frame time of the main window with 200 app rows: while the wheel scrolls the list, and while
// 20 rows update their download progress. Each frame is the input or the change, the layout,
// the composition and (with a display) showing it. Headless unless DISPLAY is set.
//   frame_bench [frames per run]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Desktop.h"
#include "kit/LayoutWindow.h"
#include "kit/List.h"
#include "repair/IpaItemInfo.h"
#include "skin/SkinPackage.h"
#include "ui/CDeviceIpaItem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 200;
// The first this many rows are set to downloading, and each frame of the second run changes their
// progress.
constexpr int kUpdatingRows = 20;
// 300 MiB (314572800 bytes): the package size of every record and the point where the simulated
// progress wraps.
constexpr uint64_t kPackageBytes = 300ull << 20;
// Report checks the 95th percentile against this budget, not the mean.
constexpr double kTargetMs = 16.0;

// Handles one frame's input or change, then composes and shows the frame; returns its time.
double TimeFrame(kit::Desktop& desktop, MessageLoop& loop, const std::function<void()>& change) {
    // The clock starts before the change, so handling the input or update counts as part of the
    // frame.
    auto start = Clock::now();
    change();
    // Runs the messages the change queued, such as the wheel event, so their work lands in this
    // frame.
    loop.DispatchPending();
    desktop.GetBackend().Present(desktop.Compose());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes times by copy because it is sorted in place; frames is at least 10, so it is never empty.
void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double time : times) {
        sum += time;
    }
    // With 300 frames the index is 300 * 95 / 100 = 285.
    double p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    std::printf("  %-34s mean %6.2f ms  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  %s\n", what,
                sum / times.size(), times[times.size() / 2], p95, times.back(),
                p95 <= kTargetMs ? "(within 16 ms)" : "(over 16 ms)");
}

}  // namespace

int main(int argc, char** argv) {
    // At least 10 frames a run, or 300 without an argument; a non-numeric argument reads as 0 and
    // so gives 10.
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    RegisterSkinResource();
    MessageLoop loop;
    kit::Desktop desktop(loop);
    kit::LayoutWindow main(u"quillohelper.xml", kSkinResourceId);
    main.Create(nullptr, u"frame bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    kit::PaintManager& manager = main.GetPaintManager();
    // Switches to the device page, which holds the list being measured.
    manager.FindControl(u"no_device_page")->SetVisible(false);
    manager.FindControl(u"main_device_page")->SetVisible(true);
    auto* list = dynamic_cast<kit::List*>(manager.FindControl(u"RecommendRepairList"));

    std::vector<CDeviceIpaItem*> rows;
    for (int i = 0; i < kRows; ++i) {
        auto record = std::make_unique<IpaItemInfo>();
        record->bundleId = "com.example.app" + std::to_string(i);
        record->displayName = "应用 " + std::to_string(i) + " Example App";
        record->ipasize = kPackageBytes;
        auto row = std::make_unique<CDeviceIpaItem>(manager);
        row->SetFixedHeight(66);
        // The digit repeats every ten rows, so row 13 is named with 3.
        row->SetName(u"应用 " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                     u" Example App");
        row->SetVersionText(u"1.0." + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
        row->SetSizeText(uint64_t{48} << 20);
        row->SetCheckable(true);
        row->SetRecord(std::move(record));
        row->SetState(i < kUpdatingRows ? STEP_DOWNLOADING : STEP_IDLE);
        row->RefreshState();
        // The list owns each row after Add; rows keeps the pointers only to reach the first 20
        // later.
        rows.push_back(static_cast<CDeviceIpaItem*>(list->Add(std::move(row))));
    }
    desktop.GetBackend().Present(desktop.Compose());  // the first frame loads fonts and pictures

    std::printf("frame time, 200 rows, %s, %d frames a run:\n",
                desktop.IsHeadless() ? "headless" : "on a display", frames);
    const kit::Rect& area = list->GetPos();
    // Puts the pointer at the middle of the list, so each wheel step goes to it.
    kit::Point overList{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    desktop.MouseMove(overList);
    std::vector<double> times;
    // Starts at -1 from the top. The direction turns to 1 once the scroll position reaches the
    // range and back to -1 at 0, so the list runs back and forth instead of sticking at one end.
    int direction = -1;
    for (int i = 0; i < frames; ++i) {
        times.push_back(TimeFrame(desktop, loop, [&] {
            if (list->GetScrollPos() >= list->GetScrollRange()) {
                direction = 1;
            } else if (list->GetScrollPos() <= 0) {
                direction = -1;
            }
            desktop.MouseWheel(overList, direction);
        }));
    }
    Report("scrolling with the wheel", times);

    // Goes back to the top, where the 20 updating rows sit, and drops the times of the first run.
    list->SetScrollPos(0);
    times.clear();
    for (int i = 0; i < frames; ++i) {
        times.push_back(TimeFrame(desktop, loop, [&] {
            for (int r = 0; r < kUpdatingRows; ++r) {
                IpaItemInfo* record = rows[r]->Record();
                // Each frame adds 1 MiB and wraps at 300 MiB, so the progress keeps moving however
                // many frames run.
                record->downloadsize = (record->downloadsize.Load() + (1u << 20)) % kPackageBytes;
                rows[r]->RefreshState();
            }
        }));
    }
    Report("20 rows updating their progress", times);
    main.DestroyWindow();
    return 0;
}
