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
#include <cstdio>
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

bool ParseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--skin" && hasValue) {
            options.skinFolder = argv[++i];
        } else if (argument == "--show" && hasValue) {
            options.show.emplace_back(argv[++i]);
        } else if (argument == "--hide" && hasValue) {
            options.hide.emplace_back(argv[++i]);
        } else if (argument == "--sample-rows" && hasValue) {
            options.sampleRows.emplace_back(argv[++i]);
        } else if (argument == "--select" && hasValue) {
            options.select.emplace_back(argv[++i]);
        } else if (argument == "--text" && hasValue) {
            std::string pair = argv[++i];
            size_t equals = pair.find('=');
            if (equals == std::string::npos) {
                return false;
            }
            options.texts.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (argument.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2) {
        return false;
    }
    options.layout = positional[0];
    options.output = positional[1];
    return true;
}

std::u16string Wide(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

struct SampleApp {
    const char16_t* name;
    const char16_t* version;
    const char16_t* size;
    const char16_t* status;
    int progress;  // -1: no bar
    const char16_t* button;
    bool newer;  // the catalogue has a newer version: badge shown
};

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
        return 2;
    }
    MessageLoop loop;
    kit::Desktop desktop(loop, kit::Desktop::BackendKind::Headless);
    int resourceId = 0;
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
    for (const auto& [name, text] : options.texts) {
        apply({name}, [&text](kit::Control& control) { control.SetText(Wide(text)); });
    }
    if (!automation.SavePng(options.output)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], options.output.c_str());
        return 1;
    }
    return 0;
}
