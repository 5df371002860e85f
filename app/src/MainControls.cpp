/*
 * Looks up each named control of the main window's layout once and keeps a pointer to it, typed as
 * a button, check box or edit where callers need one. Bind has to run before any of these fields
 * is used, as QuilloHelperWnd::InitWindow does first.
 */
#include "app/MainControls.h"

#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Edit.h"
#include "kit/MissingControl.h"

void MainControls::Bind(const kit::PaintManager& manager) {
    using kit::RequireControl;
    deviceName = &RequireControl(manager, u"DeviceName");
    statusTip = &RequireControl(manager, u"DeviceTipInfo");
    downloadSpeed = &RequireControl(manager, u"DownloadStatusInfo");
    runLine = &RequireControl(manager, u"RepairProgressInfo");
    refresh = &RequireControl<kit::Button>(manager, u"refresh_btn");
    repairAll = &RequireControl<kit::Button>(manager, u"repair_all");
    selectAll = &RequireControl<kit::CheckBox>(manager, u"AllItemCheckbox");
    search = &RequireControl<kit::Edit>(manager, u"SearchEdit");
    searchCancel = &RequireControl<kit::Button>(manager, u"SearchCancelBtn");
    listsPage = &RequireControl(manager, u"main_device_page");
    devicePage = &RequireControl(manager, u"no_device_page");
}
