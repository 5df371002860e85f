// The download information of a catalogue app: where its package part(s) live, their MD5s,
// the cookie part 1 needs, and the bundle id and version that name its files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AppFileInfo {
    std::string text;  // the answer as received
    int64_t sinfLength = 0;
    std::optional<std::string> sinf;
    int state = 0;  // 1 usable, 0 refused, -1 withdrawn
    std::optional<std::string> id;
    std::optional<std::string> head;     // Cookie value of part 1's requests
    std::optional<std::string> diffUrl;  // address of part 2; present means two parts
    std::optional<std::string> diffMd5;
    std::optional<std::string> url;  // address of part 1 or of the only part
    std::optional<std::string> type;
    std::optional<std::string> md5;
    int64_t chunkSize = 0;
    std::optional<std::string> chunkHashes;
    std::optional<std::string> chunkClearHashes;
    std::optional<std::string> simpleName;
    std::optional<std::string> category;
    std::optional<std::string> iconUrl;
    std::optional<std::string> name;
    std::optional<std::string> bundleId;
    std::optional<std::string> version;
    int64_t size = 0;
    int64_t device = 0;
    int newsstand = 0;
    int urlType = 0;
};

// Reads one flat JSON object (escapes are kept as written). Returns 0 when usable; 1 when the
// app was withdrawn ("state" 3); -1 when malformed, refused ("state" 2), missing "type",
// "iconUrl", "bundleId" or "version", or when the bundle id or version could not serve as
// part of a file name.
int ParseAppFileInfo(std::string_view text, AppFileInfo* info);

// True when `text` can be part of a file name: no '/', '\\', NUL or control character, and
// not "." or "..".
bool IsSafeNamePart(std::string_view text);

// Asks the app-info server about `appid`. Returns 0 with the answer (the body up to its first
// '}'); 1 when the server answered but not usably; -1 for every other failure.
int GetDownloadAppInfo(std::string* answer, const char* appid, const char* version);

// Length of a package part from a HEAD request, with `cookie` when not null: the length, 0 for
// a network failure or an address that does not parse, -1 for an HTTP error status.
int64_t GetPacketLen(const char* address, const char* cookie);
