/*
 * Keeps one running byte total for all connections that share the fault, guarded by one mutex, and
 * decides for each transfer whether an error or a drop fires.
 */
#include "AfcTransferFault.h"

namespace quillo::devicesim {

AfcTransferFault::Outcome AfcTransferFault::onTransfer(std::size_t n) {
    std::lock_guard lock(mutex_);
    transferred_ += n;
    // The drop stays armed after it fires, so each later transfer on any sharing connection drops
    // too.
    if (dropAfter_ && transferred_ > *dropAfter_) {
        dropped_ = true;
        return Outcome::Drop;
    }
    if (errorAfter_ && transferred_ > *errorAfter_) {
        errorAfter_.reset();
        return Outcome::Error;
    }
    return Outcome::None;
}

bool AfcTransferFault::spent() const {
    std::lock_guard lock(mutex_);
    return !errorAfter_ && (!dropAfter_ || dropped_);
}

}  // namespace quillo::devicesim
