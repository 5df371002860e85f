/*
 * Checks RepairPercentAt, which turns a repair milestone into an overall percent. Backup ends at
 * 8, uninstall at 10, the install fills 10 to 90 from the device's own percent, and the restore
 * ends at 100.
 */
#include "repair/RepairPercent.h"

#include <gtest/gtest.h>

namespace {

struct PercentCase {
    RepairMilestone milestone;
    int32_t installPercent;
    int32_t expected;
};

// From the table, install progress p gives 10 + 0.8·p with the fraction dropped: 35 gives 38, and
// 99 gives 89.2, shown as 89. Reports above 100 or below 0 are held at 90 and 10.
TEST(RepairPercentAt, FollowsTheDeviceSteps) {
    const PercentCase cases[] = {
        {RepairMilestone::CommandQueued, 0, 0},
        {RepairMilestone::BackupDone, 0, 8},
        {RepairMilestone::UninstallDone, 0, 10},
        {RepairMilestone::InstallProgress, 0, 10},
        {RepairMilestone::InstallProgress, 1, 10},  // 10.8, the fraction cut off
        {RepairMilestone::InstallProgress, 5, 14},
        {RepairMilestone::InstallProgress, 35, 38},
        {RepairMilestone::InstallProgress, 99, 89},  // 89.2
        {RepairMilestone::InstallProgress, 100, 90},
        {RepairMilestone::InstallProgress, 250, 90},  // a bad report stays inside the install
        {RepairMilestone::InstallProgress, -3, 10},
        {RepairMilestone::InstallDone, 0, 90},
        {RepairMilestone::RestoreDone, 0, 100},
    };
    for (const PercentCase& test : cases) {
        SCOPED_TRACE(test.installPercent);
        EXPECT_EQ(RepairPercentAt(test.milestone, test.installPercent), test.expected);
    }
}

// Starts from the uninstall value, 10, so the first install step is also checked against the step
// before the install.
TEST(RepairPercentAt, NeverFallsBackDuringAnInstall) {
    int32_t previous = RepairPercentAt(RepairMilestone::UninstallDone);
    for (int32_t percent = 0; percent <= 100; ++percent) {
        int32_t now = RepairPercentAt(RepairMilestone::InstallProgress, percent);
        EXPECT_GE(now, previous);
        previous = now;
    }
    EXPECT_LE(previous, RepairPercentAt(RepairMilestone::InstallDone));
}

}  // namespace
