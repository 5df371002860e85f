// quillo-skin-preview: renders one layout of the skin without any display and writes it as a
// PNG, for reviewing the look.
//
//   quillo-skin-preview [--skin DIR] [--show NAME] [--hide NAME] [--text NAME=TEXT]
//                       [--select NAME] LAYOUT OUTPUT.png
//
// By default the layouts and images come from the package linked into this program; --skin
// reads them from a folder instead (to review changed images without rebuilding).
#include <cstdio>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "kit/LayoutWindow.h"
#include "kit/Option.h"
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--skin DIR] [--show NAME] [--hide NAME] [--text NAME=TEXT] "
                     "[--select NAME] LAYOUT OUTPUT.png\n",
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
    for (const auto& [name, text] : options.texts) {
        apply({name}, [&text](kit::Control& control) { control.SetText(Wide(text)); });
    }
    if (!automation.SavePng(options.output)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], options.output.c_str());
        return 1;
    }
    return 0;
}
