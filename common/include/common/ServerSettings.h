// Addresses of the web services the program talks to. Each is a compiled-in default that an
// environment variable overrides, and a command-line option overrides both; the tests and
// the demo point them at the stand-in store. An address is "http://host[:port]" or
// "https://host[:port]" (fetched over TLS) without a path: each caller appends its service's
// fixed path.
//
//   option                   environment variable    service
//   --stats-url=ADDRESS      QUILLO_STATS_URL        statistics ("/rk.js?..."), port 8080
//   --catalogue-url=ADDRESS  QUILLO_CATALOGUE_URL    catalogue app status ("/web/app/listByBids")
//   --appinfo-url=ADDRESS    QUILLO_APPINFO_URL      catalogue app information ("/ginfo?...")
#pragma once

#include <span>
#include <string>
#include <string_view>

enum class ServerSetting { Statistics, Catalogue, AppInfo };

struct ServerSettingInfo {
    ServerSetting setting;
    const char* option;       // command-line option, used as "--option=ADDRESS"
    const char* environment;  // environment variable
    const char* defaultValue;
    const char* meaning;  // one line for --help
};

namespace ServerSettings {

// Every setting, for option parsing and --help.
std::span<const ServerSettingInfo> Table();

// The command-line value when one was given, else the environment variable when it is set
// and not empty, else the default. Safe to call from any thread.
std::string Get(ServerSetting setting);

// Records a command-line value (an empty value forgets it).
void Set(ServerSetting setting, std::string value);

// Takes one command-line argument; when it is "--option=ADDRESS" for a setting, records the
// address and returns true.
bool ApplyOption(std::string_view argument);

}  // namespace ServerSettings
