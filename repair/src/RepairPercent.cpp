/*
 * Maps each repair milestone to the row's percentage. Only the install reports progress, and that
 * progress is scaled into the band between the uninstall and the install finishing.
 */
#include "repair/RepairPercent.h"

#include <algorithm>

int32_t RepairPercentAt(RepairMilestone milestone, int32_t installPercent) {
    switch (milestone) {
        case RepairMilestone::CommandQueued:
            return 0;
        case RepairMilestone::BackupDone:
            return 8;
        case RepairMilestone::UninstallDone:
            return 10;
        case RepairMilestone::InstallProgress:
            // The install spans 10 to 90; a report outside 0..100 cannot leave that span.
            return std::clamp(installPercent, 0, 100) * 8 / 10 + 10;
        case RepairMilestone::InstallDone:
            return 90;
        case RepairMilestone::RestoreDone:
            return 100;
    }
    return 0;
}
