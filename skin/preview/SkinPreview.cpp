// quillo-skin-preview: renders one layout of the skin without any display and writes it as a
// PNG, for reviewing the look.
//
//   quillo-skin-preview [--skin DIR] [--show NAME] [--hide NAME] [--text NAME=TEXT]
//                       [--select NAME] [--sample-rows LIST] LAYOUT OUTPUT.png
//
// --sample-rows fills the named list with a few rows of "appitem.xml" showing sample apps in
// different states.
//
// By default the layouts and images come from the package linked into this program; --skin
// reads them from a folder instead (to review changed images without rebuilding).
#include <getopt.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "kit/Automation.h"
#include "kit/Button.h"
#include "kit/Desktop.h"
#include "kit/DialogBuilder.h"
#include "kit/LayoutWindow.h"
#include "kit/List.h"
#include "kit/ListContainerElement.h"
#include "kit/Option.h"
#include "kit/Progress.h"
#include "kit/SkinResources.h"
#include "skin/SkinPackage.h"

namespace {

// Command-line settings; each vector keeps one entry per repetition of its option.
struct Options {
    std::string skinFolder;
    std::string layout;
    std::string output;
    std::vector<std::string> show;
    std::vector<std::string> hide;
    std::vector<std::string> select;
    std::vector<std::string> sampleRows;
    std::vector<std::pair<std::string, std::string>> texts;
};

// False (after getopt's message) for an unknown option, a missing value or a wrong count of
// operands.
bool ParseArguments(int argc, char** argv, Options& options) {
    // The values start at 256 so they cannot collide with a short option character that
    // getopt_long may return.
    enum { kSkin = 256, kShow, kHide, kSampleRows, kSelect, kText };
    static const option kOptions[] = {
        {"skin", required_argument, nullptr, kSkin},
        {"show", required_argument, nullptr, kShow},
        {"hide", required_argument, nullptr, kHide},
        {"sample-rows", required_argument, nullptr, kSampleRows},
        {"select", required_argument, nullptr, kSelect},
        {"text", required_argument, nullptr, kText},
        {nullptr, 0, nullptr, 0},
    };
    // The options that may be repeated, each mapped to the vector that collects its values.
    const std::map<int, std::vector<std::string>*> lists = {
        {kShow, &options.show},
        {kHide, &options.hide},
        {kSampleRows, &options.sampleRows},
        {kSelect, &options.select},
    };
    for (int got; (got = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        // optarg is null when getopt_long reports an unknown option; such a value then falls
        // through to the refusal below.
        std::string value = optarg ? optarg : "";
        if (got == kSkin) {
            options.skinFolder = value;
        } else if (got == kText && value.find('=') != std::string::npos) {
            size_t equals = value.find('=');
            options.texts.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (lists.count(got)) {
            lists.at(got)->push_back(value);
        } else {
            return false;
        }
    }
    // Exactly two operands must remain after the options: the layout and then the PNG path.
    if (argc - optind != 2) {
        return false;
    }
    options.layout = argv[optind];
    options.output = argv[optind + 1];
    return true;
}

std::u16string Wide(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

// Texts for one row of appitem.xml, together with the state to show in it.
struct SampleApp {
    const char16_t* name;
    const char16_t* version;
    const char16_t* size;
    const char16_t* status;
    int progress;  // -1: no bar
    const char16_t* button;
    bool newer;  // the catalogue has a newer version: badge shown
};

// Four rows covering an installed app, a download in progress, a repair in progress and a failed
// repair.
const SampleApp kSampleApps[] = {
    {u"记事本", u"V 2.4.0", u"48.62 MB", u"", -1, u"repair_btn", false},
    {u"天气预报", u"V5.1 → V5.2", u"112.05 MB", u"下载安装包(62%)", 62, u"pause_btn", true},
    {u"计算器专业版", u"V 1.0.3", u"9.87 MB", u"修复中 (40%)", 40, u"pause_btn", false},
    {u"地图导航", u"V 7.3.1", u"256.40 MB", u"修复失败", 70, u"retry_btn", false},
};

// Adds rows of the row layout to the list, one per sample app.
void AddSampleRows(kit::List& list, kit::PaintManager& manager) {
    for (const SampleApp& app : kSampleApps) {
        auto row = std::make_unique<kit::ListContainerElement>();
        row->SetFixedHeight(66);
        // If appitem.xml cannot be built, adding stops; rows already added stay in the list.
        auto content = kit::DialogBuilder().Create("appitem.xml", manager);
        if (!content) {
            return;
        }
        content->FindControl(u"AppItemName")->SetText(app.name);
        content->FindControl(u"AppItemVer")->SetText(app.version);
        content->FindControl(u"AppItemSize")->SetText(app.size);
        content->FindControl(u"AppItemStatus")->SetText(app.status);
        content->FindControl(u"AppItemNewIcon")->SetVisible(app.newer);
        auto* progress = static_cast<kit::Progress*>(content->FindControl(u"AppItemProgress"));
        // A progress of -1 hides the bar; the value is still passed to it.
        progress->SetVisible(app.progress >= 0);
        progress->SetValue(app.progress);
        std::u16string strip = app.button;
        static_cast<kit::Button*>(content->FindControl(u"AppItemRepairBtn"))
            ->SetNormalImage(u"file='" + strip + u".png' dest='0,0,90,28' source='0,0,90,28'");
        row->Add(std::move(content));
        list.Add(std::move(row));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--skin DIR] [--show NAME] [--hide NAME] [--text NAME=TEXT] "
                     "[--select NAME] [--sample-rows LIST] LAYOUT OUTPUT.png\n",
                     argv[0]);
        return 1;
    }
    MessageLoop loop;
    kit::Desktop desktop(loop, kit::Desktop::BackendKind::Headless);
    int resourceId = 0;
    // Resource id 0 is kept when a folder is given, so the window reads its layout through
    // SkinResources' folder instead of the linked package.
    if (options.skinFolder.empty()) {
        RegisterSkinResource();
        resourceId = kSkinResourceId;
    } else {
        kit::SkinResources::Instance().UseFolder(options.skinFolder);
    }
    kit::LayoutWindow window(Wide(options.layout), resourceId);
    if (!window.Create(nullptr, Wide(options.layout), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "%s: cannot load the layout %s\n", argv[0], options.layout.c_str());
        return 1;
    }
    kit::Automation automation(desktop);
    // A name with no matching control is reported on stderr and skipped; it does not change the
    // exit status.
    auto apply = [&](const std::vector<std::string>& names, auto change) {
        for (const std::string& name : names) {
            if (kit::Control* control = automation.Find(Wide(name))) {
                change(*control);
            } else {
                std::fprintf(stderr, "%s: no control named %s\n", argv[0], name.c_str());
            }
        }
    };
    apply(options.show, [](kit::Control& control) { control.SetVisible(true); });
    apply(options.hide, [](kit::Control& control) { control.SetVisible(false); });
    // Controls that are not Option are silently left as they are.
    apply(options.select, [](kit::Control& control) {
        if (auto* option = dynamic_cast<kit::Option*>(&control)) {
            option->Selected(true, false);
        }
    });
    for (const std::string& name : options.sampleRows) {
        if (auto* list = automation.FindAs<kit::List>(Wide(name))) {
            AddSampleRows(*list, window.GetPaintManager());
        } else {
            std::fprintf(stderr, "%s: no list named %s\n", argv[0], name.c_str());
        }
    }
    // Texts are applied after the sample rows, as the last step before the picture is saved.
    for (const auto& [name, text] : options.texts) {
        apply({name}, [&text](kit::Control& control) { control.SetText(Wide(text)); });
    }
    // Only a failure to load the layout or to write the PNG makes the exit status 1.
    if (!automation.SavePng(options.output)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], options.output.c_str());
        return 1;
    }
    return 0;
}
