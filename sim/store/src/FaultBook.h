// The faults in force and which of them touch a given request. Faults limited by "times"
// are used up as they touch requests.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "FaultRule.h"

namespace quillo::storesim {

// The faults that touch one request, at most one of each kind (the first added wins).
struct ActiveFaults {
    std::optional<FaultRule> stall;
    std::optional<FaultRule> close;
    std::optional<FaultRule> status;
    std::optional<FaultRule> redirect;
    std::optional<FaultRule> chunked;
    std::optional<FaultRule> bandwidth;
    std::optional<FaultRule> infoState;
    bool ignoreRanges = false;
    bool contentLengthLast = false;
    bool infoMalformed = false;

    // Whether the body has to be written piece by piece.
    bool ShapesBody() const { return stall || close || bandwidth; }
};

class FaultBook {
public:
    void Add(FaultRule fault);
    void Clear();
    // `appId` 0 for requests that belong to no app. Redirect faults are left alone (and not
    // used up) when `withRedirects` is false.
    ActiveFaults Take(int64_t appId, std::string_view path, bool withRedirects);

private:
    std::mutex mutex_;
    std::vector<FaultRule> faults_;
};

}  // namespace quillo::storesim
