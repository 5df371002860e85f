// A fault the store injects into its answers, switched on by the data file or the control
// endpoint, and the JSON form both use:
//   {"kind": "stall", "app": 1001, "path": "/pkg/", "afterBytes": 65536, "seconds": 5,
//    "times": 1}
// kind: stall (afterBytes, seconds), close (afterBytes), status (status: 403, 404, ...),
//   redirect (hops, status 301 or 302, location "absolute" | "path" | "missing"),
//   ignoreRanges, chunked (chunkBytes), contentLengthLast, bandwidth (bytesPerSecond),
//   infoState (status: 2 or 3), infoMalformed.
// app (catalogue id) and path (prefix of the request path) narrow the requests it touches;
// times limits how many requests it touches (absent: all).
#pragma once

#include <json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quillo::storesim {

enum class FaultKind {
    Stall,
    Close,
    Status,
    Redirect,
    IgnoreRanges,
    Chunked,
    ContentLengthLast,
    Bandwidth,
    InfoState,
    InfoMalformed,
};

struct FaultRule {
    FaultKind kind = FaultKind::Status;
    int64_t appId = 0;       // 0: any app
    std::string pathPrefix;  // empty: any path
    int64_t afterBytes = 0;
    int64_t seconds = 0;
    int status = 0;
    int hops = 1;
    std::string location = "absolute";
    int64_t chunkBytes = 0;  // 0: one chunk per piece the store writes
    int64_t bytesPerSecond = 0;
    int64_t times = -1;  // -1: unlimited

    // None (with `error` set) for an unknown kind or a value out of range.
    static std::optional<FaultRule> FromJson(const json_value& object, std::string* error);
};

}  // namespace quillo::storesim
