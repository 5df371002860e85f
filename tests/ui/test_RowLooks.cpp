// Each state of an app row, built from the real skin and set by the row's own code, renders in
// the main window's list like its reviewed golden picture (tests/fixtures/ui/row_<case>.png).
// With QUILLO_DOC_SCREENSHOTS set, the rows also go one under another into
// docs/screenshots/row-states.png.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "GoldenPicture.h"
#include "common/CodePage.h"
#include "device/DeviceCommand.h"
#include "kit/Desktop.h"
#include "kit/LayoutWindow.h"
#include "kit/List.h"
#include "kit/PaintManager.h"
#include "kit/ResourceTable.h"
#include "kit/SkinResources.h"
#include "platform/MessageLoop.h"
#include "repair/FailureReason.h"
#include "repair/IpaItemInfo.h"
#include "skin/SkinPackage.h"
#include "ui/CDeviceIpaItem.h"
#include "ui/ItemPresentation.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// Width of every compared area and of the sheet, so each golden is this wide.
constexpr int kListWidth = 980;
// Forced on the row, so the compared area and each slot of the sheet match it.
constexpr int kRowHeight = 66;

// The main window showing its recommended list with one row in it, so that the row has the
// window's fonts and the list's background.
class RowWindow {
public:
    // Hides the no-device page and shows the device page so the recommended list is laid out, then
    // adds one row to it. row_ is taken before the move, because the list owns the row afterwards.
    RowWindow() {
        main_.Create(nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        kit::PaintManager& manager = main_.GetPaintManager();
        manager.FindControl(u"no_device_page")->SetVisible(false);
        manager.FindControl(u"main_device_page")->SetVisible(true);
        auto row = std::make_unique<CDeviceIpaItem>(manager);
        row->SetFixedHeight(kRowHeight);
        row_ = row.get();
        dynamic_cast<kit::List*>(manager.FindControl(u"RecommendRepairList"))->Add(std::move(row));
    }
    ~RowWindow() { main_.DestroyWindow(); }
    // Not copyable, because row_ points into this window's list.
    RowWindow(const RowWindow&) = delete;
    RowWindow& operator=(const RowWindow&) = delete;

    CDeviceIpaItem& Row() { return *row_; }
    kit::PaintManager& Manager() { return main_.GetPaintManager(); }

private:
    // Built from the skin's main layout before the constructor body runs, so Create and
    // FindControl act on a loaded layout.
    kit::LayoutWindow main_{u"quillohelper.xml", kSkinResourceId};
    CDeviceIpaItem* row_ = nullptr;
};

// What one case sets on the row's record before the row shows its state.
struct RowCase {
    const char* name;  // the golden is row_<name>.png
    int32_t state;
    int32_t repairPercent = 0;
    uint64_t downloaded = 0;
    int32_t deviceStep = 0;
    uint64_t stepDone = 0;  // bytes of the device step, counted by the device worker
    uint64_t stepTotal = 0;
    int32_t stepPercent = 0;
    std::string failure;
    // Set together with RemovedAppFailure's text, in the app_removed case only.
    bool appRemoved = false;
    // The rate is measured on the clock; the case shows the row's line at this fixed speed.
    double bytesPerSecond = 0;
    // Gives the row keyboard focus after its state is drawn, so the golden holds the focus ring.
    bool keyboardFocus = false;
};

// The install-refused reason, a full stop, then kAppRemovedNote. Its golden therefore differs from
// install_refused by that note.
std::string RemovedAppFailure() {
    return FailureReasonText(RepairFailure::InstallRefused, "ApplicationVerificationFailed") +
           "。" + kAppRemovedNote;
}

// Designated initialisers must follow RowCase's field order, so a new field has to be written
// where it is declared. Cases without bytesPerSecond show the detail line the row sets itself.
const RowCase kCases[] = {
    {.name = "idle", .state = STEP_IDLE},
    {.name = "waiting", .state = STEP_REPAIRING},
    {.name = "download",
     .state = STEP_DOWNLOADING,
     .downloaded = 12 * kMiB,
     .bytesPerSecond = 1.5 * kMiB},
    {.name = "paused", .state = STEP_PAUSED, .downloaded = 20 * kMiB},
    {.name = "backup",
     .state = STEP_REPAIRING,
     .repairPercent = 12,
     .downloaded = 48 * kMiB,
     .deviceStep = StepBackup,
     .stepDone = 3 * kMiB,
     .stepTotal = 9 * kMiB,
     .bytesPerSecond = 2 * kMiB},
    {.name = "uninstall",
     .state = STEP_REPAIRING,
     .repairPercent = 30,
     .downloaded = 48 * kMiB,
     .deviceStep = StepUninstall},
    {.name = "install_upload",
     .state = STEP_REPAIRING,
     .repairPercent = 36,
     .downloaded = 48 * kMiB,
     .deviceStep = StepInstall,
     .stepDone = 16 * kMiB,
     .stepTotal = 48 * kMiB,
     .bytesPerSecond = 8 * kMiB},
    {.name = "install",
     .state = STEP_REPAIRING,
     .repairPercent = 60,
     .downloaded = 48 * kMiB,
     .deviceStep = StepInstall,
     .stepDone = 48 * kMiB,
     .stepTotal = 48 * kMiB,
     .stepPercent = 45},
    {.name = "restore",
     .state = STEP_REPAIRING,
     .repairPercent = 82,
     .downloaded = 48 * kMiB,
     .deviceStep = StepRestore,
     .stepDone = 6 * kMiB,
     .stepTotal = 9 * kMiB,
     .bytesPerSecond = 3 * kMiB},
    {.name = "repaired", .state = STEP_REPAIRED, .repairPercent = 100},
    {.name = "install_refused",
     .state = STEP_REPAIR_FAILED,
     .failure = FailureReasonText(RepairFailure::InstallRefused, "ApplicationVerificationFailed")},
    {.name = "app_removed",
     .state = STEP_REPAIR_FAILED,
     .failure = RemovedAppFailure(),
     .appRemoved = true},
    {.name = "keyboard_focus", .state = STEP_IDLE, .keyboardFocus = true},
};

// Each case gets a fresh record with the same app and a 48 MiB package, so the goldens differ only
// by state. A device command with its byte counter is attached only when a device step is set:
// Begin, then the total, then the bytes done.
void ShowCase(RowWindow& window, const RowCase& test) {
    CDeviceIpaItem& row = window.Row();
    auto record = std::make_unique<IpaItemInfo>();
    record->bundleId = "com.quillo.demo.notes";
    record->ipasize = 48 * kMiB;
    record->downloadsize = test.downloaded;
    record->staticDiskUsage = 56 * kMiB + 200 * 1024;
    record->deviceStep = test.deviceStep;
    record->steppercent = test.stepPercent;
    record->failureReason = test.failure;
    record->appRemoved = test.appRemoved;
    if (test.deviceStep != 0) {
        record->repaircmd = std::make_shared<DeviceCommand>();
        record->repaircmd->bytes.Begin(test.deviceStep);
        record->repaircmd->bytes.total = test.stepTotal;
        record->repaircmd->bytes.Add(test.stepDone);
    }
    // The record goes in first; ShowStep, called last, draws the state from it and from the name,
    // versions and percent set in between.
    row.SetRecord(std::move(record));
    row.SetName(u"备忘录记事本");
    row.SetVersionText(u"2.1.0");
    row.SetCheckable(true);
    row.SetLatestVersion(u"2.2.0");
    row.SetRepairPercent(test.repairPercent);
    row.ShowStep(test.state);
    // The row's own rate is measured on the clock and would vary between runs. The detail line is
    // therefore rewritten from DetailLine, with the case's fixed rate and the same 48 MiB total.
    if (test.bytesPerSecond > 0) {
        RowFigures figures{.state = test.state,
                           .downloaded = test.downloaded,
                           .total = 48 * kMiB,
                           .bytesPerSecond = test.bytesPerSecond,
                           .deviceStep = test.deviceStep,
                           .stepDone = test.stepDone,
                           .stepTotal = test.stepTotal};
        row.FindControl(u"AppItemDetail")->SetText(DetailLine(figures));
    }
    if (test.keyboardFocus) {
        window.Manager().FocusByKeyboard(row);
    }
}

class RowLooks : public testing::Test {
protected:
    // Runs once for the suite. It registers the skin and makes its zip the source of layouts and
    // pictures before any window is built.
    static void SetUpTestSuite() {
        RegisterSkinResource();
        kit::SkinResources::Instance().UseZip(kit::FindResource("ZIPRES", kSkinResourceId));
    }
};

TEST_F(RowLooks, EachStateLooksAsReviewed) {
    // Without the variable the sheet is a 980 × 1 surface, created only so cr is valid; nothing is
    // drawn on it.
    const bool forDocs = std::getenv("QUILLO_DOC_SCREENSHOTS") != nullptr;
    const int count = static_cast<int>(std::size(kCases));
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kListWidth,
                                                        forDocs ? count * kRowHeight : 1);
    cairo_t* cr = cairo_create(sheet);
    for (int i = 0; i < count; ++i) {
        const RowCase& test = kCases[i];
        SCOPED_TRACE(test.name);
        // A fresh loop, headless desktop and window for each case, so focus or layout of one case
        // cannot carry into the next.
        MessageLoop loop;
        kit::Desktop desktop{loop, kit::Desktop::BackendKind::Headless};
        RowWindow window;
        ShowCase(window, test);
        // Pending messages run before composing, so whatever the row posted while taking its state
        // is already applied.
        loop.DispatchPending();
        desktop.Compose();  // lays the window out
        // Only the row's top is used; the area is widened to start at x 0 and span the full list
        // width.
        kit::Rect area = window.Row().GetPos();
        // The focus ring is drawn inside the row's edge.
        area = {0, area.top, kListWidth, area.top + kRowHeight};
        golden_picture::ExpectLooksLike(desktop,
                                        std::filesystem::path(QUILLO_SOURCE_DIR) /
                                            "tests/fixtures/ui" /
                                            (std::string("row_") + test.name + ".png"),
                                        area);
        if (forDocs) {
            // Composing again returns the window surface, shifted by i × 66 − top so this row
            // fills slot i. With i = 2 and a row top of 100, the surface is drawn at y 32 and the
            // row lands at 132.
            cairo_set_source_surface(cr, desktop.Compose(), 0, i * kRowHeight - area.top);
            // The rectangle keeps only that slot, so the window's other content is not drawn on
            // the sheet.
            cairo_rectangle(cr, 0, i * kRowHeight, kListWidth, kRowHeight);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    if (forDocs) {
        // The sheet is written into the source tree only when the variable is set.
        cairo_surface_write_to_png(sheet, QUILLO_SOURCE_DIR "/docs/screenshots/row-states.png");
    }
    cairo_surface_destroy(sheet);
}

}  // namespace
