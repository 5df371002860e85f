/*
 * Turns the environment and the command-line arguments into an AppSettings and tells the caller
 * whether to run, list devices, print help or stop with an error. Each text setting is one row of
 * kTextOptions, which names its option, its environment variable, its default and the AppSettings
 * member it fills through a pointer to member. ParseCommandLine first loads every row from the
 * environment or its default and only then reads the arguments, so a default gives way to the
 * environment and both give way to an option. Server address options go to
 * ServerSettings::ApplyOption before the local options are tried. HelpText builds its entries from
 * the same two tables, so a row added to either also appears in the help.
 */
#include "app/AppSettings.h"

#include <cstdlib>

#include "common/ServerSettings.h"

namespace {

// One string setting: field points at the std::string member of AppSettings that it fills, written
// as settings.*field both when loading defaults and when an argument names the option; meaning is
// its line in the help.
struct TextOption {
    const char* option;
    const char* environment;
    const char* defaultValue;
    std::string AppSettings::*field;
    const char* meaning;
};

const TextOption kTextOptions[] = {
    {"web-portal-url", "QUILLO_WEB_PORTAL_URL", "http://web.quillo.example/",
     &AppSettings::webPortalUrl, "the store's web portal, opened by the link under an empty list"},
    {"home-page-url", "QUILLO_HOME_PAGE_URL", "http://www.quillo.example/",
     &AppSettings::homePageUrl,
     "the store's home page, opened by the link when nothing needs repair"},
    {"screenshots", "QUILLO_SCREENSHOTS", "", &AppSettings::screenshotFolder,
     "headless: folder for pictures of the main moments (none when empty)"},
};

// An unset variable and one set to the empty string both give fallback, so the environment cannot
// clear a setting to empty; only an option can, as "--screenshots=" gives an empty folder.
std::string FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// "--name=value" -> value when the argument is that option.
bool OptionValue(std::string_view argument, std::string_view name, std::string& value) {
    // The shortest match is "--", the name and "=" with nothing after, which is name.size() + 3
    // characters. For "keep", "--keep=phone" passes and gives "phone", "--keeper=x" fails at the
    // '=' check and "--keep" fails on length. The length test comes first, so the index
    // name.size() + 2 is in range.
    if (argument.size() < name.size() + 3 || argument.substr(0, 2) != "--" ||
        argument.substr(2, name.size()) != name || argument[name.size() + 2] != '=') {
        return false;
    }
    value = std::string(argument.substr(name.size() + 3));
    return true;
}

}  // namespace

// Returns at the first help, list-devices or bad argument: later arguments are left unread and
// settings may be partly filled. message is set only for Help and Error.
CommandLineResult ParseCommandLine(const std::vector<std::string_view>& arguments,
                                   AppSettings& settings, std::string& message) {
    for (const TextOption& option : kTextOptions) {
        settings.*option.field = FromEnvironment(option.environment, option.defaultValue);
    }
    // Any non-empty value turns headless on, "0" included; --headless below can only turn it on,
    // never off.
    settings.headless = !FromEnvironment("QUILLO_HEADLESS", "").empty();
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Help and device listing return at once, so a bad option later on the line is never
        // reported.
        if (argument == "--help" || argument == "-h") {
            message = HelpText();
            return CommandLineResult::Help;
        }
        if (argument == "--list-devices" || argument == "-l") {
            return CommandLineResult::ListDevices;
        }
        if (argument == "--headless") {
            settings.headless = true;
            continue;
        }
        // Server options are tried before the local ones, so a server option with the same name as
        // a local one would take the argument.
        if (ServerSettings::ApplyOption(argument)) {
            continue;
        }
        std::string value;
        // "-u UDID" as the libimobiledevice tools take it, or "--udid=UDID".
        if (argument == "-u" || argument == "--udid") {
            // The separate form takes the next argument as the UDID and skips it with ++i. Only a
            // missing or empty next argument is an error, so one that starts with "-" is taken as
            // the UDID.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                message = "quillo-helper: " + std::string(argument) + " needs a UDID\n";
                return CommandLineResult::Error;
            }
            settings.udid = arguments[++i];
            continue;
        }
        if (OptionValue(argument, "udid", value)) {
            if (value.empty()) {
                message = "quillo-helper: --udid needs a UDID\n";
                return CommandLineResult::Error;
            }
            settings.udid = value;
            continue;
        }
        if (OptionValue(argument, "timeout", value)) {
            // atoi gives 0 for text that is not a number, so "--timeout=abc" and "--timeout=0"
            // both fail here, while "--timeout=30s" gives 30 and is accepted.
            settings.timeoutSeconds = std::atoi(value.c_str());
            if (settings.timeoutSeconds <= 0) {
                message = "quillo-helper: --timeout needs a number of seconds\n";
                return CommandLineResult::Error;
            }
            continue;
        }
        if (OptionValue(argument, "keep", value)) {
            if (value != "backup" && value != "phone") {
                message = "quillo-helper: --keep needs \"backup\" or \"phone\"\n";
                return CommandLineResult::Error;
            }
            settings.keep = value == "backup" ? KeepChoice::Backup : KeepChoice::Phone;
            continue;
        }
        // A text option given more than once keeps its last value; known is set once any row
        // matches.
        bool known = false;
        for (const TextOption& option : kTextOptions) {
            if (OptionValue(argument, option.option, value)) {
                settings.*option.field = value;
                known = true;
            }
        }
        if (!known) {
            message = "quillo-helper: unknown option " + std::string(argument) + " (see --help)\n";
            return CommandLineResult::Error;
        }
    }
    return CommandLineResult::Run;
}

std::string HelpText() {
    std::string text =
        "usage: quillo-helper [OPTION]...\n"
        "Repairs iOS apps that crash at launch: reinstalls a freshly signed package of each\n"
        "app over USB, keeping its data.\n"
        "\n"
        "Every address has a built-in default; an environment variable overrides it and the\n"
        "option overrides both.\n"
        "\n";
    // Appends one help entry: the option on its own line, then its meaning, then its environment
    // variable and quoted default, each indented six spaces.
    auto line = [&](const std::string& option, const char* environment, const char* meaning,
                    const char* defaultValue) {
        text += "  " + option + "\n      " + meaning + "\n      environment " + environment +
                ", default \"" + defaultValue + "\"\n";
    };
    for (const ServerSettingInfo& server : ServerSettings::Table()) {
        line(std::string("--") + server.option + "=ADDRESS", server.environment, server.meaning,
             server.defaultValue);
    }
    for (const TextOption& option : kTextOptions) {
        line(std::string("--") + option.option + "=VALUE", option.environment, option.meaning,
             option.defaultValue);
    }
    text +=
        "  --headless\n"
        "      run without a window (also when no display is set): repair every recommended\n"
        "      app of one device by one-key repair, print each step, and exit with 0\n"
        "      only when every repair succeeded; environment QUILLO_HEADLESS=1\n"
        "  -u, --udid=UDID\n"
        "      headless: the device to repair (default: the first device read); other\n"
        "      devices are left alone, and the job waits for this one while it is away\n"
        "  --timeout=SECONDS\n"
        "      headless: give up after this long, listing what is unfinished (default 600)\n"
        "  --keep=backup|phone\n"
        "      when an app was used after an interrupted repair, so that the PC's backup and\n"
        "      the phone both hold data of their own: restore the backup, or keep the phone's\n"
        "      data; the other copy is kept on the PC (default: the repair stops and asks)\n"
        "  -l, --list-devices\n"
        "      print the UDID and name of each attached device, one a line, and exit\n"
        "  --help\n"
        "      print this text\n"
        "\n"
        "The device is reached through usbmuxd (USBMUXD_SOCKET_ADDRESS selects another\n"
        "socket). Files live in $XDG_DATA_HOME/QuilloCache/ (else ~/.local/share).\n";
    return text;
}
