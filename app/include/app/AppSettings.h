// The program's settings: the two web addresses that the link buttons open and how it runs.
// Like the server addresses (common/ServerSettings.h) each has a compiled-in default that an
// environment variable overrides and a command-line option overrides both. Nothing is kept
// between runs.
#pragma once

#include "device/DeviceCommand.h"

#include <string>
#include <string_view>
#include <vector>

struct AppSettings {
    std::string webPortalUrl;  // "webDurIdevirBtn"
    std::string homePageUrl;   // "wwwDurIdevirBtn"
    // Run without a display: repair every recommended app of the first device by one-key
    // repair, print each step and exit (0 when every repair succeeded).
    bool headless = false;
    std::string screenshotFolder;  // headless: where the pictures of the main moments go
    int timeoutSeconds = 600;      // headless: give up after this long
    // Which copy a repair keeps when an app was used after an interrupted repair; Ask ends
    // that repair until the person chooses.
    KeepChoice keep = KeepChoice::Ask;
    std::string udid;  // headless: the device to repair; empty: the first one read
};

// ListDevices: print the attached devices and exit.
enum class CommandLineResult { Run, Help, ListDevices, Error };

// Reads the options (server addresses included) and the environment. On Help or Error,
// `message` holds the text to print.
CommandLineResult ParseCommandLine(const std::vector<std::string_view>& arguments,
                                   AppSettings& settings, std::string& message);

// The text of --help.
std::string HelpText();
