// The repair percentage a row shows while the device side of its repair runs: the backup, the
// uninstall and the install each move it on, the install in proportion to its own progress.
#pragma once

#include <cstdint>

enum class RepairMilestone {
    CommandQueued,    // 0
    BackupDone,       // 8
    UninstallDone,    // 10
    InstallProgress,  // 10 to 90, from the install's own percentage
    InstallDone,      // 90
    RestoreDone,      // 100
};

// `installPercent` (0 to 100) is only read for InstallProgress.
int32_t RepairPercentAt(RepairMilestone milestone, int32_t installPercent = 0);
