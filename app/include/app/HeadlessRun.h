// The program's job without a display: like a user, wait for the device's lists, tick every
// recommended app, start the one-key repair and confirm it, then follow each app's row until
// every repair has ended, printing each step as it happens and saving pictures of the main
// moments. Notices are acknowledged as a person would; a device unplugged meanwhile is waited
// for and, plugged in again, repaired again. Ends by closing the window.
#pragma once

#include <map>
#include <set>
#include <string>

#include "kit/Automation.h"

class QuilloHelperWnd;

class HeadlessRun {
public:
    HeadlessRun(QuilloHelperWnd& window, kit::Automation& automation, std::string screenshotFolder,
                int timeoutSeconds);

    // Returns 0 when every recommended app was repaired (also when none needed it), 1 when one
    // was not, no device was read in time, the store's server could not be reached or the
    // device was not attached at the end.
    int Run();

private:
    // Acknowledges every notice (a dialog with only an OK button) as soon as it shows.
    void AcknowledgeNotices();
    bool ListsShown() const;
    // Waits for the lists, telling what the device page asks of the person as it changes;
    // false (with the reason printed) when no lists came.
    bool WaitForLists();
    void PrintLists();
    bool StartOneKeyRepair();
    bool FollowRepairs();
    void PrintRowChanges();
    int PrintSummary();
    void Screenshot(const std::string& name);
    int RemainingMs() const;

    QuilloHelperWnd& window_;
    kit::Automation& automation_;
    std::string screenshotFolder_;
    uint32_t deadline_;
    std::map<std::string, std::string> lastStatus_;  // bundle id -> last printed status
    std::set<std::string> leftUnfinished_;           // bundle ids of repairs left unfinished
    bool shotDownloading_ = false;
    bool shotRepairing_ = false;
};
