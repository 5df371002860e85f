/*
 * Drives the main window: device events from worker threads reach it as messages carrying heap
 * copies, which HandleMessage passes to session_, while clicks and other control events go through
 * Notify and OnClick. Repairs start through StartRepairOf, which records them in run_ before
 * handing the row to pipeline_. The download-speed timer refreshes the speed text, the run line,
 * busy rows and the retry state on every tick. Two one-shot timers share state with the handlers:
 * statusWord_ decides whether a status-bar word may be wiped, and retryDelayMs_ holds the growing
 * delay between automatic re-reads after a failure page.
 */
#include "app/QuilloHelperWnd.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/SpeedText.h"
#include "catalogue/CatalogueAnswer.h"
#include "common/CodePage.h"
#include "common/WindowMessages.h"
#include "device/DeviceWatcher.h"
#include "device/DeviceWorker.h"
#include "download/DownloadEngine.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "kit/Edit.h"
#include "platform/Ticks.h"
#include "repair/LiveItems.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"
#include "ui/CDeviceIpaItem.h"
#include "ui/CDialogWnd.h"
#include "ui/ItemPresentation.h"
#include "ui/KeepCopyDlg.h"
#include "ui/NoDeviceGuideDlg.h"

namespace {

// Takes ownership of the object a posted message carries in its wParam.
template <typename Payload>
std::unique_ptr<Payload> TakePayload(WPARAM wParam) {
    // The pointer must have been made by new with exactly this type, as DeviceEventCallback does
    // for each message; the returned unique_ptr deletes it once the handler's statement ends.
    return std::unique_ptr<Payload>(reinterpret_cast<Payload*>(wParam));
}

// The placeholder is real text in the edit: Notify treats it like an empty box on killfocus, and
// ResetSearch writes it back.
constexpr char16_t kSearchPlaceholder[] = u"搜索全部应用";
// OnSearchText swaps between this image and the active one as the search text empties or fills.
constexpr char16_t kSearchIdleImage[] =
    u"file='search_btn.png' dest='0,0,22,22' source='0,0,22,22'";
constexpr char16_t kSearchActiveImage[] =
    u"file='search_cancel.png' dest='0,0,22,22' source='0,0,22,22'";
// With a 10 ms poll, closing waits through at most about 100 checks of the worker before going on.
constexpr uint32_t kCloseWorkerWaitMs = 1000;
constexpr uint32_t kCloseWorkerPollMs = 10;
// The device waits for the person (wParam: its UDID, lParam: the DeviceState to show).
constexpr uint32_t UM_DEVICE_WAITING = WM_USER + 109;
// The device's name, known before it is read (wParam: a DeviceName).
constexpr uint32_t UM_DEVICE_NAME = WM_USER + 110;
// A word in the status bar about a command that could not act stays this long.
constexpr uint32_t TIMER_STATUS_WORD = 301;
// Long enough for the status word to be read; the timer handler wipes it only if nothing replaced
// it meanwhile.
constexpr uint32_t kStatusWordMs = 5000;
// While a page says the server or the phone's listing failed, the apps are read again by
// themselves, first after this long, then twice as long each time, up to the last figure.
constexpr uint32_t TIMER_AUTO_RETRY = 302;
// Traced through RetryWhileFailed: 5000, 10000, 20000, 40000, then min(80000, 60000) = 60000 and
// 60000 from then on.
constexpr uint32_t kFirstRetryMs = 5000;
constexpr uint32_t kLongestRetryMs = 60000;

// Events logged this way carry no formatted text, unlike the repair-start event in OnItemAction.
void Log(int code, const char* extra = nullptr) {
    LogEvent(code, extra, GetStatisticsLog(), nullptr);
}

std::u16string Utf16(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

// A row the select-all box acts on: shown (not the store app, not filtered out) and with a
// box that can be ticked now (not busy).
bool IsSelectableRow(const CDeviceIpaItem& row) {
    // The box pointer is checked for null before IsEnabled is asked of it.
    return row.IsVisible() && row.IsCheckable() && row.CheckBox() != nullptr &&
           row.CheckBox()->IsEnabled();
}

}  // namespace

// The parts receive one another by reference here; none of them is bound to its controls until
// InitWindow.
QuilloHelperWnd::QuilloHelperWnd(AppSettings settings)
    : settings_(std::move(settings)),
      pipeline_(*this),
      lists_(paintManager_, pipeline_, *this),
      devicePage_(paintManager_),
      devicePicker_(paintManager_),
      session_(*this, lists_, devicePage_, devicePicker_, pipeline_) {}

QuilloHelperWnd::~QuilloHelperWnd() = default;

// ---- life cycle ----

LRESULT QuilloHelperWnd::OnCreate(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) {
    LRESULT result = WindowImplBase::OnCreate(message, wParam, lParam, handled);
    // This timer drives the speed text, the run line, the refresh of busy rows and the reset of
    // the retry delay.
    SetTimer(TIMER_DOWNLOAD_SPEED, kDownloadSpeedIntervalMs);
    return result;
}

void QuilloHelperWnd::InitWindow() {
    // controls_ has to be bound first: the lines below dereference its pointers.
    controls_.Bind(paintManager_);
    lists_.Bind();
    devicePage_.Bind();
    devicePicker_.Bind();
    for (kit::Control* line : {controls_.statusTip, controls_.downloadSpeed, controls_.runLine}) {
        line->SetText(u"");
    }
    // Refresh starts disabled; ReadAppsAgain disables it again while a read is under way.
    controls_.refresh->SetEnabled(false);
    // The link buttons (one under each empty list) show the addresses they open.
    paintManager_.GetRoot()->ForEach([&](kit::Control& control) {
        if (control.GetName() == u"webDurIdevirBtn") {
            control.SetText(Utf16(settings_.webPortalUrl));
        } else if (control.GetName() == u"wwwDurIdevirBtn") {
            control.SetText(Utf16(settings_.homePageUrl));
        }
    });
    // AskWhichCopyToKeep asks LiveItems whether a row still exists, so no entry from before this
    // window may remain.
    LiveItems::Instance().Clear();
    Log(STAT_NO_CONNECTION);
}

LRESULT QuilloHelperWnd::OnClose(uint32_t, WPARAM, LPARAM, bool& handled) {
    // The person sees the window go at once; the device closes behind it, for a bounded time.
    ShowWindow(false, false);
    // Marked before the detach below is sent, so the session handles it as part of quitting.
    session_.SetQuitting();
    if (std::shared_ptr<CDeviceWorker> worker = GetDeviceWatcher().Worker(session_.CurrentUdid())) {
        worker->RequestStop();
        uint32_t start = GetTickCount();
        // The wait ends when the worker finishes or after kCloseWorkerWaitMs, whichever comes
        // first.
        while (!worker->Finished() && GetTickCount() - start < kCloseWorkerWaitMs) {
            SleepMs(kCloseWorkerPollMs);
        }
        // The detach goes the normal way, without the disconnect dialog.
        DeviceEventCallback(EventDetached, worker->Udid().c_str(), this);
    }
    SleepMs(50);
    // Left unhandled so the base class goes on to close the window.
    handled = false;
    return 0;
}

void QuilloHelperWnd::OnFinalMessage(kit::Window* window) {
    WindowImplBase::OnFinalMessage(window);
    // The message loop ends only after the window has been torn down.
    kit::PostQuitMessage(0);
}

// ---- callbacks from other threads ----

void QuilloHelperWnd::DeviceEventCallback(int code, const void* payload, void* context) {
    // The context is the window that registered this callback.
    auto* window = static_cast<QuilloHelperWnd*>(context);
    // The payload lives only during the call: the window gets its own copy.
    auto sendText = [&](uint32_t message) {
        // HandleMessage takes ownership through TakePayload, so each case allocates the type its
        // handler expects.
        window->SendMessage(
            message, reinterpret_cast<WPARAM>(new std::string(static_cast<const char*>(payload))));
    };
    switch (code) {
        case EventAttached:
            sendText(UM_DEVICE_CONNECTED);
            break;
        case EventDeviceName:
            window->SendMessage(
                UM_DEVICE_NAME,
                reinterpret_cast<WPARAM>(new DeviceName(*static_cast<const DeviceName*>(payload))));
            break;
        // Both waiting states share one message; lParam tells the page which state to show.
        case EventLocked:
        case EventUntrusted:
            window->SendMessage(
                UM_DEVICE_WAITING,
                reinterpret_cast<WPARAM>(new std::string(static_cast<const char*>(payload))),
                static_cast<LPARAM>(code == EventLocked ? DeviceState::Locked
                                                        : DeviceState::Untrusted));
            break;
        case EventDeviceInfo:
            window->SendMessage(UM_DEVICE_INFO,
                                reinterpret_cast<WPARAM>(new DeviceProperties(
                                    *static_cast<const DeviceProperties*>(payload))));
            break;
        case EventDetached:
            sendText(UM_DEVICE_DISCONNECTED);
            break;
        // A first listing and a refreshed one are handled by the same message.
        case EventAppList:
        case EventAppListRefreshed:
            window->SendMessage(UM_APP_LIST, reinterpret_cast<WPARAM>(new DeviceAppList(
                                                 *static_cast<const DeviceAppList*>(payload))));
            break;
        case EventAppListFailed:
            sendText(UM_APP_LIST_FAILED);
            break;
        // Any other event code is dropped.
        default:
            break;
    }
}

void QuilloHelperWnd::StepStatusCallback(int step, int state, int percent, void* tag) {
    // These static hooks only forward to RepairPipeline, which gets the window through the tag or
    // context.
    RepairPipeline::OnStepStatus(step, state, percent, tag);
}

void QuilloHelperWnd::CommandEndCallback(const DeviceCommand& command, void* context) {
    RepairPipeline::OnCommandEnd(command, *static_cast<QuilloHelperWnd*>(context));
}

void QuilloHelperWnd::DLAppNotify(uint32_t status, void* item, uint32_t a, uint32_t b) {
    RepairPipeline::OnDownloadStatus(status, item, a, b);
}

// ---- messages ----

LRESULT QuilloHelperWnd::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Every case falls through to the base HandleMessage after acting, except the close command
    // and Escape, which return 0.
    switch (message) {
        case UM_DEVICE_CONNECTED:
            session_.OnDeviceConnected(*TakePayload<std::string>(wParam));
            break;
        case UM_DEVICE_INFO:
            session_.OnDeviceInfo(TakePayload<DeviceProperties>(wParam));
            break;
        case UM_DEVICE_DISCONNECTED:
            session_.OnDeviceDisconnected(*TakePayload<std::string>(wParam));
            break;
        case UM_APP_LIST:
            session_.OnAppList(*TakePayload<DeviceAppList>(wParam));
            break;
        case UM_APP_LIST_FAILED:
            session_.OnAppListFailed(*TakePayload<std::string>(wParam));
            // Runs after the session has updated the page, because RetryWhileFailed reads the
            // page's state.
            RetryWhileFailed();
            break;
        case UM_CATALOG_RESULT:
            session_.OnCatalogResult(lParam, TakePayload<CatalogueAnswerList>(wParam));
            break;
        case UM_DEVICE_NAME:
            session_.OnDeviceName(*TakePayload<DeviceName>(wParam));
            break;
        case UM_DEVICE_WAITING:
            session_.OnDeviceWaiting(*TakePayload<std::string>(wParam),
                                     static_cast<DeviceState>(lParam));
            break;
        case UM_CATALOG_FAILED:
            session_.OnCatalogFailed(lParam);
            RetryWhileFailed();
            break;
        case WM_SYSCOMMAND:
            // The window manager's close (Alt+F4) asks like the close button does.
            if (wParam == SC_CLOSE) {
                // Returning 0 keeps the default close from running; OnCloseRequest decides and may
                // close the window itself.
                OnCloseRequest();
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                ClearSearch();
                return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == TIMER_AUTO_RETRY) {
                // Killed first so the retry fires once; it is read again only if the failure page
                // is still there, since the device may have recovered meanwhile.
                KillTimer(TIMER_AUTO_RETRY);
                if (ShowsFailurePage()) {
                    ReadAppsAgain();
                }
            }
            if (wParam == TIMER_STATUS_WORD) {
                KillTimer(TIMER_STATUS_WORD);
                // A text set after the word, such as a device tip, is left alone.
                if (controls_.statusTip->GetText() == statusWord_) {
                    controls_.statusTip->SetText(u"");
                }
            }
            if (wParam == TIMER_DOWNLOAD_SPEED) {
                UpdateSpeedText();
                UpdateRunLine();
                if (controls_.listsPage->IsVisible()) {
                    retryDelayMs_ = 0;  // the lists came: the next failure starts afresh
                }
                // The device steps report their bytes only as counters: show where they are.
                for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
                    // Only rows in the repair step are refreshed; other steps are left as they
                    // are.
                    if (row->GetState() == STEP_REPAIRING) {
                        row->RefreshState();
                    }
                }
            }
            break;
        default:
            // Messages that are not the window's own go to the pipeline, then to the base class as
            // well.
            pipeline_.HandleMessage(message, wParam, lParam);
            break;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void QuilloHelperWnd::SelectTab(AppListKind list) {
    lists_.ShowList(list);
    bool recommended = list == AppListKind::Recommend;
    // Select-all is usable only on the recommended tab.
    controls_.selectAll->SetEnabled(recommended);
    controls_.selectAll->SetVisible(recommended);
    UpdateOneKeyButton();
}

void QuilloHelperWnd::UpdateOneKeyButton() {
    bool repairable = false;
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        // The button needs no ticked row: one shown, checkable row in a step that can start is
        // enough, and only while the recommended list is shown.
        repairable =
            repairable || (row->IsVisible() && row->IsCheckable() && row->Record() != nullptr &&
                           IsStartableStep(row->Record()->stepstatus));
    }
    controls_.repairAll->SetEnabled(lists_.ShownList() == AppListKind::Recommend && repairable);
}

void QuilloHelperWnd::UpdateRunLine() {
    // Keyed by bundle ID, so rows sharing an ID give one entry, the last one read.
    std::map<std::string, int32_t> states;
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        if (row->Record() != nullptr) {
            states[row->Record()->bundleId] = row->Record()->stepstatus;
        }
    }
    controls_.runLine->SetText(run_.Line(states, GetTickCount()));
    UpdateOneKeyButton();
}

void QuilloHelperWnd::StartRepairOf(CDeviceIpaItem& row) {
    UpdateRunLine();  // a run whose repairs have all ended since the last tick is over
    // Recorded before the pipeline starts the repair, so the second UpdateRunLine counts it.
    run_.Started(row.Record()->bundleId, GetTickCount());
    pipeline_.StartRepair(row);
    UpdateRunLine();
}

void QuilloHelperWnd::UpdateSpeedText() {
    bool downloading = false;
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        if (row->Record() != nullptr &&
            row->Record()->dlstatus.Load() == DownloadState::Downloading) {
            downloading = true;
            break;
        }
    }
    // The speed shows only while at least one recommended row is downloading; otherwise the line
    // is emptied.
    controls_.downloadSpeed->SetText(downloading ? SpeedText(GetDownloadSpeed()) : u"");
}

std::string QuilloHelperWnd::DeviceText(const std::string& udid) const {
    return session_.DeviceText(udid);
}

void QuilloHelperWnd::RepairEnded(const IpaItemInfo& record) {
    // The outcome waits in the rows of a device not shown: the status bar says where.
    if (record.udid == session_.CurrentUdid()) {
        return;
    }
    const bool repaired = record.stepstatus == STEP_REPAIRED;
    const bool linksMissing = repaired && !record.linksNotRestored.empty();
    // For example: 「name」上的「app」修复成功，但有链接未能恢复，点击右上角的设备名称可切换查看.
    SayInStatusBar(u"「" + session_.NameOf(record.udid) + u"」上的「" + Utf16(record.displayName) +
                   (repaired ? u"」修复成功" : u"」修复失败") +
                   (linksMissing ? u"，但有链接未能恢复" : u"") +
                   u"，点击右上角的设备名称可切换查看");
}

void QuilloHelperWnd::SetDeviceTip(const std::string& text) {
    controls_.statusTip->SetText(Utf16(text));
}

// The select-all box shows whether every row it acts on (shown, with a box that can be
// ticked now) is ticked.
void QuilloHelperWnd::SyncSelectAll() {
    bool any = false;
    bool every = true;
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        if (IsSelectableRow(*row)) {
            any = true;
            every = every && row->IsChecked();
        }
    }
    // With no selectable rows the box shows unticked, since any is false.
    controls_.selectAll->SetCheck(any && every, false);
    UpdateOneKeyButton();
}

// ---- user commands ----

void QuilloHelperWnd::AskWhichCopyToKeep(RepairItemView& item, const CopySummary& backup,
                                         const CopySummary& phone) {
    // Without a person at the window the standing choice (--keep) was the answer.
    if (settings_.headless || item.Record() == nullptr) {
        return;
    }
    const KeepChoice choice = KeepCopyDlg::Ask(*this, *item.Record(), backup, phone, cacheDir_);
    // The dialog ran a message loop: the row may be gone, or the device.
    if (choice != KeepChoice::Ask && LiveItems::Instance().Contains(&item) &&
        item.Record() != nullptr && session_.HasCurrentDevice()) {
        item.Record()->keep = choice;
        pipeline_.StartRepair(item);
    }
}

int QuilloHelperWnd::ShowDialog(std::u16string layoutFile, const DialogTexts& texts) {
    auto* dialog = new CDialogWnd(std::move(layoutFile));
    // Each entry gives a control name in the layout and the text to put in it.
    for (const auto& [name, text] : texts) {
        dialog->SetControlText(name, text);
    }
    return CDialogWnd::RunModal(dialog, *this);
}

void QuilloHelperWnd::Notify(kit::TNotifyUI& msg) {
    kit::Control* sender = msg.pSender;
    // Notifications without a sender go straight to the base class.
    if (sender == nullptr) {
        WindowImplBase::Notify(msg);
        return;
    }
    const std::u16string& name = sender->GetName();
    if (msg.sType == u"click") {
        // Clicks OnClick does not handle go on to the base class.
        if (!OnClick(*sender)) {
            WindowImplBase::Notify(msg);
        }
        return;
    }
    if (msg.sType == u"killfocus") {
        if (name == u"SearchEdit") {
            Log(STAT_SEARCH);
            const std::u16string& text = sender->GetText();
            // Leaving the box empty, or still holding the placeholder, puts the placeholder back
            // and clears the filter.
            if (text.empty() || text == kSearchPlaceholder) {
                ResetSearch();
            }
        }
        return;
    }
    if ((msg.sType == u"textchanged" || msg.sType == u"return") && name == u"SearchEdit") {
        OnSearchText(sender->GetText());
        return;
    }
    // Either box changing brings the select-all state and the one-key button up to date.
    if (msg.sType == u"selectchanged" &&
        (name == u"AppItemCheckbox" || name == u"AllItemCheckbox")) {
        SyncSelectAll();
        return;
    }
    if (msg.sType == u"selectchanged") {
        const int events[] = {STAT_TAB_RECOMMEND, STAT_TAB_NO_SERVICE, STAT_TAB_NO_NEED};
        for (int page = 0; page < 3; ++page) {
            if (name == kTabHeaderNames[page]) {
                Log(events[page]);
                // The cast relies on AppListKind's values 0, 1 and 2 being in the same order as
                // kTabHeaderNames and events.
                SelectTab(static_cast<AppListKind>(page));
                return;
            }
        }
    }
    WindowImplBase::Notify(msg);
}

bool QuilloHelperWnd::OnClick(kit::Control& sender) {
    const std::u16string& name = sender.GetName();
    // The device list closes with any click, after acting on a choice made in it.
    if (name == u"DevicePickerBtn") {
        devicePicker_.Toggle();
        return true;
    }
    if (name == u"DevicePickerItem") {
        session_.OnDeviceChosen(devicePicker_.ChoiceOf(sender));
        return true;
    }
    // Every other click closes the device list before acting.
    devicePicker_.Close();
    if (name == u"closebtn") {
        OnCloseRequest();
    } else if (name == u"minbtn") {
        Log(STAT_CLICK_MIN);
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (name == u"click_here_btn") {
        Log(STAT_CLICK_HERE);
        CDialogWnd::RunModal(new NoDeviceGuideDlg, *this);
    } else if (name == u"AppItemRepairBtn" || name == u"AppItemResumeBtn" ||
               name == u"AppItemRetryBtn") {
        OnItemAction(sender);
    } else if (name == u"AppItemPauseBtn") {
        if (CDeviceIpaItem* row = CDeviceIpaItem::FromControl(&sender); row != nullptr) {
            pipeline_.PauseRepair(*row);
        }
    } else if (name == u"AppItemDelBtn") {
        OnCancelQueued(sender);
    } else if (name == u"AllItemCheckbox") {
        OnSelectAll();
    } else if (name == u"repair_all") {
        OnOneKeyRepair();
    } else if (name == u"webDurIdevirBtn") {
        Log(STAT_CLICK_WEB);
        OpenAddress(settings_.webPortalUrl);
    } else if (name == u"wwwDurIdevirBtn") {
        Log(STAT_CLICK_WWW);
        OpenAddress(settings_.homePageUrl);
    } else if (&sender == controls_.refresh) {
        OnRefresh();
    } else if (name == u"SearchCancelBtn") {
        ResetSearch();
    } else if (name == u"AppItemFeedbackBtn") {
        OnFeedback(sender);
    } else {
        // Unmatched names make Notify pass the click to the base class.
        return false;
    }
    return true;
}

void QuilloHelperWnd::OnCloseRequest() {
    if (session_.IsAnyDeviceBusy()) {
        // Only a busy device asks first; a cancelled dialog keeps the window open.
        if (ShowDialog(u"quit_confirm_dlg.xml") != CDialogWnd::kResultOk) {
            return;
        }
        Log(STAT_REPAIRING_CLOSE);
    } else {
        Log(STAT_CLOSE);
    }
    SleepMs(10);
    Close(1);
}

void QuilloHelperWnd::OnItemAction(kit::Control& button) {
    CDeviceIpaItem* row = CDeviceIpaItem::FromControl(&button);
    if (row == nullptr || row->Record() == nullptr) {
        return;
    }
    const IpaItemInfo& record = *row->Record();
    // Only a fresh repair is logged; resume and retry are not.
    if (button.GetName() == u"AppItemRepairBtn") {
        LogEvent(STAT_REPAIR_START, nullptr, GetStatisticsLog(), kAppTextFormat,
                 record.bundleId.c_str(), record.ipaversion.c_str());
    }
    // Without a current device the click does nothing.
    if (session_.HasCurrentDevice()) {
        StartRepairOf(*row);
    }
}

void QuilloHelperWnd::OnCancelQueued(kit::Control& button) {
    CDeviceIpaItem* row = CDeviceIpaItem::FromControl(&button);
    if (row == nullptr || row->Record() == nullptr) {
        return;
    }
    // Cancelling works only while the repair is still queued; once data moves to or from the phone
    // it runs to the end.
    if (pipeline_.CancelQueuedRepair(*row)) {
        run_.Cancelled(row->Record()->bundleId);
        UpdateRunLine();
    } else {
        SayInStatusBar(u"这个应用已开始与手机交换数据，修复将继续直到完成");
    }
}

void QuilloHelperWnd::OnSelectAll() {
    // The click is reported before the box changes: it is about to show the opposite.
    bool ticked = !controls_.selectAll->GetCheck();
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        if (IsSelectableRow(*row)) {
            // Hidden rows and rows whose box is busy keep whatever tick they had.
            row->SetChecked(ticked);
        }
    }
}

void QuilloHelperWnd::OnOneKeyRepair() {
    Log(STAT_ONE_REPAIR);
    std::vector<CDeviceIpaItem*> rows = lists_.Rows(AppListKind::Recommend);
    // ready does not look at the box's enabled state; the count and the question add that check.
    auto ready = [](CDeviceIpaItem* row) {
        return row->IsChecked() && row->Record() != nullptr &&
               IsStartableStep(row->Record()->stepstatus);
    };
    bool any = std::any_of(rows.begin(), rows.end(), [&](CDeviceIpaItem* row) {
        return ready(row) && row->CheckBox()->IsEnabled();
    });
    if (!any) {
        bool ticked = std::any_of(rows.begin(), rows.end(),
                                  [](CDeviceIpaItem* row) { return row->IsChecked(); });
        SayInStatusBar(ticked ? u"勾选的应用正在下载或修复中，无需再次修复"
                              : u"请先勾选需要修复的应用，再点击一键修复");
        return;
    }
    // The question says how much it asks for: the apps and, roughly, what they take.
    int count = 0;
    uint64_t bytes = 0;
    for (CDeviceIpaItem* row : rows) {
        if (ready(row) && row->CheckBox()->IsEnabled()) {
            ++count;
            bytes += row->Record()->staticDiskUsage;
        }
    }
    char text[96];
    // The fixed text takes about 21 bytes in UTF-8 and an int at most 11 more, well inside the
    // 96-byte buffer; for 3 apps the dialog reads 共 3 个应用，约 followed by SizeText of their total
    // disk usage.
    std::snprintf(text, sizeof text, "共 %d 个应用，约 ", count);
    auto* dialog = new CDialogWnd(u"onekey_repair_tip_dlg.xml");
    dialog->SetControlText(u"onekey_count_tip", Utf16(text) + SizeText(bytes));
    if (CDialogWnd::RunModal(dialog, *this) != CDialogWnd::kResultOk) {
        return;
    }
    // The dialog ran a message loop: the lists may have changed meanwhile.
    for (CDeviceIpaItem* row : lists_.Rows(AppListKind::Recommend)) {
        // ready is checked again against the rows as they are now, and the device must still be
        // current.
        if (ready(row) && session_.HasCurrentDevice()) {
            StartRepairOf(*row);
        }
    }
}

void QuilloHelperWnd::OnRefresh() {
    Log(STAT_REFRESH);
    // A busy recommended row blocks the refresh, since ReadAppsAgain clears every list.
    if (lists_.IsAnyRecommendedRowInState(IsBusyStep)) {
        SayInStatusBar(u"正在下载或修复应用，完成后才能刷新");
        return;
    }
    ReadAppsAgain();
}

bool QuilloHelperWnd::ShowsFailurePage() const {
    DeviceState state = devicePage_.State();
    // Only the device page shown with the server or listing failure counts; any other state stops
    // the retries.
    return controls_.devicePage->IsVisible() &&
           (state == DeviceState::ServerUnreachable || state == DeviceState::ListingFailed);
}

void QuilloHelperWnd::RetryWhileFailed() {
    if (!ShowsFailurePage()) {
        // Leaving the failure page resets the delay, so a later failure starts again at
        // kFirstRetryMs.
        retryDelayMs_ = 0;
        return;
    }
    retryDelayMs_ =
        retryDelayMs_ == 0 ? kFirstRetryMs : std::min(retryDelayMs_ * 2, kLongestRetryMs);
    SetTimer(TIMER_AUTO_RETRY, retryDelayMs_);
}

void QuilloHelperWnd::ReadAppsAgain() {
    lists_.ClearAll();
    // With the lists cleared, select-all ends up unticked.
    SyncSelectAll();
    std::shared_ptr<CDeviceWorker> worker = GetDeviceWatcher().Worker(session_.CurrentUdid());
    if (worker == nullptr) {
        // Without a worker for the current device nothing is read; the session shows whichever
        // device is attached.
        session_.ShowAttachedDevice();
        return;
    }
    controls_.refresh->SetEnabled(false);
    session_.ShowDeviceState(DeviceState::Reading, true);  // not an empty list while it reads
    worker->QueueRefreshCommand();
}

void QuilloHelperWnd::OnFeedback(kit::Control& button) {
    Log(STAT_FEEDBACK);
    if (CDeviceIpaItem* row = CDeviceIpaItem::FromControl(&button);
        row != nullptr && row->Record() != nullptr) {
        // The record is changed directly, so the new step also shows in whatever later reads it.
        row->Record()->stepstatus = STEP_FEEDBACK_SENT;
        row->ShowStep(STEP_FEEDBACK_SENT);
    }
}

void QuilloHelperWnd::OnSearchText(const std::u16string& text) {
    lists_.Filter(text);
    SyncSelectAll();
    // The cancel image shows only while text is in the box.
    controls_.searchCancel->SetBkImage(text.empty() ? kSearchIdleImage : kSearchActiveImage);
}

// Escape empties the search box while it is being typed in, and ends a search left behind.
void QuilloHelperWnd::ClearSearch() {
    // While typing, only the text and filter are cleared; the box keeps its focus and gets no
    // placeholder.
    if (controls_.search->IsFocused()) {
        controls_.search->SetText(u"");
        OnSearchText(u"");
    } else {
        ResetSearch();
    }
}

void QuilloHelperWnd::ResetSearch() {
    // Setting the placeholder alone does not clear the filter, so it is cleared here too.
    controls_.search->SetText(kSearchPlaceholder);
    lists_.Filter(u"");
    SyncSelectAll();
    controls_.searchCancel->SetBkImage(kSearchIdleImage);
}

// A short word on why a command did nothing; it goes away by itself.
void QuilloHelperWnd::SayInStatusBar(std::u16string word) {
    // Kept so the timer handler can tell whether the status bar still shows this word.
    statusWord_ = std::move(word);
    controls_.statusTip->SetText(statusWord_);
    SetTimer(TIMER_STATUS_WORD, kStatusWordMs);
}

void QuilloHelperWnd::OpenAddress(const std::string& url) {
    // The address opens outside the window, with whatever the desktop uses for links.
    kit::Desktop::Current().OpenUrl(url);
}
