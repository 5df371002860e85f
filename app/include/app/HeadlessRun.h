// The program's job without a display: like a user, wait for the device's lists, tick every
// recommended app, start the one-key repair and confirm it, then follow each app's row until
// every repair has ended, printing each step as it happens and saving pictures of the main
// moments. The job belongs to one device (the one named, else the first one read); other
// devices are left alone. Notices are acknowledged as a person would; the device unplugged
// meanwhile is waited for and, plugged in again, repaired again. The time-out ends the job
// wherever it is, with what is unfinished in the summary. Ends by closing the window.
#pragma once

#include <map>
#include <set>
#include <string>

#include "kit/Automation.h"

class QuilloHelperWnd;

class HeadlessRun {
public:
    HeadlessRun(QuilloHelperWnd& window, kit::Automation& automation, std::string screenshotFolder,
                int timeoutSeconds, std::string udid);

    // Returns 0 when every recommended app was repaired (also when none needed it), 1 when one
    // was not, no device was read in time, the store's server could not be reached or the
    // device was not attached at the end.
    int Run();

private:
    // Acknowledges every notice (a dialog with only an OK button) as soon as it shows.
    void AcknowledgeNotices();
    void AwaitNoticeClosed(uint32_t clickedAt);
    bool NoticeShown() const;
    bool ListsShown() const;
    // Waits for the lists, telling what the device page asks of the person as it changes;
    // false (with the reason printed) when no lists came.
    bool WaitForLists();
    void PrintLists();
    bool StartOneKeyRepair();
    // False when the time ran out first.
    bool FollowRepairs();
    // Whether the device has left (after repairs ended): the lists are gone, or go soon after
    // a repair failed.
    bool DeviceLeft();
    void PrintRowChanges();
    int PrintSummary();
    void Screenshot(const std::string& name);
    int RemainingMs() const;

    // A row of 推荐修复 as it was last seen, for a summary after its device has left.
    struct SeenRow {
        std::string name;  // padded
        std::string status;
        int32_t state = 0;
        std::string linksNote;  // the links a repair could not restore
        bool visible = true;
    };

    QuilloHelperWnd& window_;
    kit::Automation& automation_;
    std::string screenshotFolder_;
    uint32_t deadline_;
    std::string udid_;  // the job's device; empty until the first one is read
    std::string deviceName_;
    std::map<std::string, SeenRow> seen_;   // bundle id -> its row as last seen
    std::set<std::string> leftUnfinished_;  // bundle ids of repairs left unfinished
    bool shotDownloading_ = false;
    bool shotRepairing_ = false;
};
