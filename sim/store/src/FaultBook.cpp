/*
 * Keeps the fault rules under a mutex and picks out those that touch a request. Take walks the
 * rules in the order they were added and folds each touching rule into an ActiveFaults through
 * Apply. It counts down the limited rules as it goes. Exhausted rules stay in the list with times
 * 0 and are skipped.
 */
#include "FaultBook.h"

namespace quillo::storesim {

namespace {

void Keep(std::optional<FaultRule>* slot, const FaultRule& fault) {
    // Only an empty slot is filled, so the first added rule of each kind wins.
    if (!*slot) {
        *slot = fault;
    }
}

void Apply(ActiveFaults* active, const FaultRule& fault) {
    switch (fault.kind) {
        case FaultKind::Stall:
            Keep(&active->stall, fault);
            break;
        case FaultKind::Close:
            Keep(&active->close, fault);
            break;
        case FaultKind::Status:
            Keep(&active->status, fault);
            break;
        case FaultKind::Redirect:
            Keep(&active->redirect, fault);
            break;
        case FaultKind::Chunked:
            Keep(&active->chunked, fault);
            break;
        case FaultKind::Bandwidth:
            Keep(&active->bandwidth, fault);
            break;
        case FaultKind::InfoState:
            Keep(&active->infoState, fault);
            break;
        case FaultKind::IgnoreRanges:
            // Kinds without parameters only set a flag; several such rules act as one.
            active->ignoreRanges = true;
            break;
        case FaultKind::ContentLengthLast:
            active->contentLengthLast = true;
            break;
        case FaultKind::InfoMalformed:
            active->infoMalformed = true;
            break;
    }
}

}  // namespace

void FaultBook::Add(FaultRule fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultBook::Clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

ActiveFaults FaultBook::Take(int64_t appId, std::string_view path, bool withRedirects) {
    std::lock_guard lock(mutex_);
    ActiveFaults active;
    for (FaultRule& fault : faults_) {
        // An empty pathPrefix matches any path; prefix "/pkg/" matches "/pkg/1001/a.ipa", and a
        // path shorter than the prefix never matches.
        bool touches = fault.times != 0 && (fault.appId == 0 || fault.appId == appId) &&
                       path.substr(0, fault.pathPrefix.size()) == fault.pathPrefix &&
                       (withRedirects || fault.kind != FaultKind::Redirect);
        if (!touches) {
            continue;
        }
        Apply(&active, fault);
        // Negative times means unlimited and is never counted down; a touching rule is used up
        // even when an earlier rule of its kind already filled the slot.
        if (fault.times > 0) {
            --fault.times;
        }
    }
    return active;
}

}  // namespace quillo::storesim
