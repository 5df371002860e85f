/*
 * Resolves the address of each server the program talks to. A value set from the command line
 * wins, then a non-empty environment variable, then the default in kSettings. ApplyOption matches
 * "--<option>=<value>" arguments against the same table and stores them through Set, so options
 * must be applied before Get can return them. One mutex guards the shared override map.
 */
#include "common/ServerSettings.h"

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// The ".example" names are reserved and never resolve: a build without a configured service
// sends nothing to a stranger's host.
constexpr std::array<ServerSettingInfo, 3> kSettings{{
    {ServerSetting::Statistics, "stats-url", "QUILLO_STATS_URL", "http://stat.quillo.example:8080",
     "statistics server"},
    {ServerSetting::Catalogue, "catalogue-url", "QUILLO_CATALOGUE_URL",
     "http://catalogue.quillo.example", "catalogue server (app status)"},
    {ServerSetting::AppInfo, "appinfo-url", "QUILLO_APPINFO_URL", "http://catalogue.quillo.example",
     "catalogue server (app information)"},
}};

std::mutex overridesLock;
std::map<ServerSetting, std::string> overrides;  // command-line values, under overridesLock

// Linear search of the table; a value not listed gets the first entry's data.
const ServerSettingInfo& InfoOf(ServerSetting setting) {
    for (const ServerSettingInfo& info : kSettings) {
        if (info.setting == setting) {
            return info;
        }
    }
    return kSettings.front();
}

}  // namespace

std::span<const ServerSettingInfo> ServerSettings::Table() {
    return kSettings;
}

std::string ServerSettings::Get(ServerSetting setting) {
    {
        // The lock covers only the map lookup and is released before the environment is read.
        std::lock_guard<std::mutex> guard(overridesLock);
        auto found = overrides.find(setting);
        if (found != overrides.end()) {
            return found->second;
        }
    }
    const ServerSettingInfo& info = InfoOf(setting);
    const char* environment = std::getenv(info.environment);
    if (environment != nullptr && *environment != '\0') {
        return environment;
    }
    return info.defaultValue;
}

void ServerSettings::Set(ServerSetting setting, std::string value) {
    std::lock_guard<std::mutex> guard(overridesLock);
    // An empty value removes the override, so Get falls back to the environment or the default.
    if (value.empty()) {
        overrides.erase(setting);
    } else {
        overrides[setting] = std::move(value);
    }
}

bool ServerSettings::ApplyOption(std::string_view argument) {
    if (!argument.starts_with("--")) {
        return false;
    }
    argument.remove_prefix(2);
    for (const ServerSettingInfo& info : kSettings) {
        std::string_view option = info.option;
        // The name must be followed directly by '=': "--stats-url=x" matches, "--stats-url" and
        // "--stats-urlx=y" do not, and "--stats-url=" matches and clears the override.
        if (argument.starts_with(option) && argument.size() > option.size() &&
            argument[option.size()] == '=') {
            Set(info.setting, std::string(argument.substr(option.size() + 1)));
            return true;
        }
    }
    return false;
}
