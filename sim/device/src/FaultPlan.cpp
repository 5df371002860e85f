/*
 * Maps fault control names to Fault values and keeps a mutex-guarded table of armed faults, each
 * with one string argument. Services disarm a fault with take, or with takeFor when the argument
 * must name their subject or be "*". The two AFC byte-count faults are folded into one shared
 * AfcTransferFault that every AFC connection opened afterwards receives, until it reports spent.
 * clear empties both the table and that shared object, and describe lists what is still armed.
 */
#include "FaultPlan.h"

#include <array>
#include <charconv>
#include <utility>

namespace quillo::devicesim {

namespace {
// fromName and name both scan this table linearly; each Fault has one entry, in enum order.
constexpr std::array<std::pair<Fault, const char*>, 9> kNames{{
    {Fault::InstallError, "install-error"},
    {Fault::UninstallError, "uninstall-error"},
    {Fault::ContainerRefused, "container-refused"},
    {Fault::AfcErrorAfter, "afc-error-after"},
    {Fault::AfcDropAfter, "afc-drop-after"},
    {Fault::StatusStops, "status-stops"},
    {Fault::DropInstall, "drop-install"},
    {Fault::DropUninstall, "drop-uninstall"},
    {Fault::LinkRefused, "link-refused"},
}};

// Reads an armed AFC argument as an unsigned decimal byte count. It is empty when the fault is not
// armed, and also when the text is empty, signed, has trailing characters or overflows 64 bits:
// "4096" gives 4096, "4k" gives nothing.
std::optional<std::uint64_t> parseBytes(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<Fault> FaultPlan::fromName(const std::string& name) {
    for (const auto& [fault, text] : kNames)
        if (name == text)
            return fault;
    return std::nullopt;
}

std::string FaultPlan::name(Fault fault) {
    for (const auto& [f, text] : kNames)
        if (f == fault)
            return text;
    return "?";
}

// Faults are keyed by kind, so at most one of each is armed, and arming again replaces the
// argument.
void FaultPlan::arm(Fault fault, std::string argument) {
    std::lock_guard lock(mutex_);
    armed_[fault] = std::move(argument);
}

// The entry is read and erased under one lock, so two services racing for the same fault see it
// only once. A fault armed with an empty argument still yields an engaged empty string.
std::optional<std::string> FaultPlan::take(Fault fault) {
    std::lock_guard lock(mutex_);
    auto it = armed_.find(fault);
    if (it == armed_.end())
        return std::nullopt;
    std::string argument = std::move(it->second);
    armed_.erase(it);
    return argument;
}

// A non-matching argument leaves the fault armed. ContainerRefused armed for "com.a" survives a
// request for "com.b" and fires on a later "com.a".
bool FaultPlan::takeFor(Fault fault, const std::string& subject) {
    std::lock_guard lock(mutex_);
    auto it = armed_.find(fault);
    if (it == armed_.end() || (it->second != "*" && it->second != subject))
        return false;
    armed_.erase(it);
    return true;
}

// take locks mutex_ itself, so both takes run before this lock is taken. An argument that does not
// parse is still consumed. Arming either byte fault replaces any earlier shared object; otherwise
// the existing one keeps being handed out until spent(), then it is dropped and null is returned.
std::shared_ptr<AfcTransferFault> FaultPlan::afcTransferFault() {
    const auto errorAfter = parseBytes(take(Fault::AfcErrorAfter));
    const auto dropAfter = parseBytes(take(Fault::AfcDropAfter));
    std::lock_guard lock(mutex_);
    if (errorAfter || dropAfter)
        afcTransfer_ = std::make_shared<AfcTransferFault>(errorAfter, dropAfter);
    else if (afcTransfer_ && afcTransfer_->spent())
        afcTransfer_.reset();
    return afcTransfer_;
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    armed_.clear();
    afcTransfer_.reset();
}

// The map orders lines by Fault, as in "afc-error-after 100" or "status-stops". A byte fault
// already folded into the shared transfer object no longer appears.
std::vector<std::string> FaultPlan::describe() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& [fault, argument] : armed_)
        lines.push_back(name(fault) + (argument.empty() ? "" : " " + argument));
    return lines;
}

}  // namespace quillo::devicesim
