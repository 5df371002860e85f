/*
 * Answers lockdownd requests one at a time on a connection. serve reads a plist and hands it to
 * handle. handle dispatches on the "Request" name to a helper that fills an answer already echoing
 * that name, and serve writes the answer back. Session state lives in the object: StartSession
 * sets sessionId_ and may set tlsHost_, and StopSession clears the id and sets leaveTls_. serve
 * applies those TLS switches only after the answer that caused them has been written. Goodbye sets
 * goodbye_, which ends the loop once its answer is out.
 */
#include "LockdownSession.h"

#include "RandomId.h"
#include "VirtualDevice.h"

#include <utility>

namespace quillo::devicesim {

namespace {

constexpr std::size_t kEscrowBagSize = 256;

// Adds the error name to the answer and keeps whatever the answer already holds.
Plist refuse(Plist answer, const char* error) {
    answer.set("Error", error);
    return answer;
}

}  // namespace

void LockdownSession::serve(ServiceStream& stream) {
    while (!goodbye_) {
        Plist request = stream.readPlist();
        if (!stream.ok())
            return;
        // A failed read or write ends the connection.
        if (!stream.writePlist(handle(request)))
            return;
        // std::exchange clears tlsHost_, so the handshake runs once, right after the plain-text
        // StartSession answer; a failed handshake closes the connection.
        if (tlsHost_ && !stream.startTls(device_.tlsIdentity(*std::exchange(tlsHost_, {}))))
            return;
        if (std::exchange(leaveTls_, false))
            stream.endTls();
    }
}

Plist LockdownSession::handle(const Plist& request) {
    Plist answer = Plist::dict();
    const auto name = request.string("Request");
    if (!name)
        return refuse(std::move(answer), "InvalidRequest");
    answer.set("Request", *name);
    if (*name == "QueryType")
        return answer.set("Type", "com.apple.mobile.lockdown");
    if (*name == "GetValue")
        return getValue(request, std::move(answer));
    // Values are read-only on this device, so both writes are refused.
    if (*name == "SetValue" || *name == "RemoveValue")
        return refuse(std::move(answer), "SetProhibited");
    if (*name == "Pair")
        return pair(request, std::move(answer));
    if (*name == "ValidatePair") {
        const Plist record = request.child("PairRecord");
        // A missing HostID reaches the store's check as an empty string.
        const bool trusted = device_.store().trustsHost(record.string("HostID").value_or(""));
        return trusted ? answer : refuse(std::move(answer), "InvalidHostID");
    }
    if (*name == "Unpair") {
        // Calls the store's forgetHosts without consulting the request's pair record.
        device_.store().forgetHosts();
        return answer;
    }
    if (*name == "StartSession")
        return startSession(request, std::move(answer));
    if (*name == "StopSession") {
        // A request without a SessionID compares unequal to the current id and is refused like a
        // wrong one.
        if (sessionId_.empty() || request.string("SessionID") != sessionId_)
            return refuse(std::move(answer), "SessionInactive");
        sessionId_.clear();
        // The connection leaves TLS after this answer only when the device runs with TLS, since
        // only then did StartSession enter it.
        leaveTls_ = device_.tls();
        return answer;
    }
    if (*name == "StartService")
        return startService(request, std::move(answer));
    if (*name == "Goodbye") {
        goodbye_ = true;
        return answer;
    }
    return refuse(std::move(answer), "InvalidRequest");
}

Plist LockdownSession::getValue(const Plist& request, Plist answer) {
    const std::string domainName = request.string("Domain").value_or("");
    const auto key = request.string("Key");
    if (!domainName.empty())
        answer.set("Domain", domainName);
    if (key)
        answer.set("Key", *key);
    // DevicePublicKey is served only when no domain is given, and it comes from publicKeyPem
    // rather than the domain values; the PEM text goes out as data bytes.
    if (domainName.empty() && key == "DevicePublicKey") {
        const auto pem = device_.publicKeyPem();
        if (!pem)
            return refuse(std::move(answer), "GetProhibited");
        return answer.set(
            "Value", std::span(reinterpret_cast<const std::uint8_t*>(pem->data()), pem->size()));
    }
    const Plist values = device_.domain(domainName);
    if (!values.isDict())
        return refuse(std::move(answer), "MissingValue");
    // Without a Key, the whole domain dictionary is the value.
    if (!key)
        return answer.set("Value", values);
    Plist value = values.child(key->c_str());
    if (!value)
        return refuse(std::move(answer), "MissingValue");
    return answer.set("Value", std::move(value));
}

Plist LockdownSession::pair(const Plist& request, Plist answer) {
    const Plist record = request.child("PairRecord");
    const auto hostId = record.string("HostID");
    // The record's shape is checked before any device state, so a malformed record gets
    // InvalidPairRecord even on a locked device. After that come the lock, pending trust, denied
    // trust and the store's refusal, in that order.
    if (!hostId || hostId->empty() || !record.data("RootCertificate") ||
        !record.data("HostCertificate") || !record.data("DeviceCertificate"))
        return refuse(std::move(answer), "InvalidPairRecord");
    if (device_.locked())
        return refuse(std::move(answer), "PasswordProtected");
    if (device_.trust() == TrustState::Pending)
        return refuse(std::move(answer), "PairingDialogResponsePending");
    if (device_.trust() == TrustState::Denied)
        return refuse(std::move(answer), "UserDeniedPairing");
    if (!device_.store().trustHost(record))
        return refuse(std::move(answer), "PairingProhibitedOverThisConnection");
    // The key bag a host keeps in its pair record to unlock the phone's data later.
    const std::vector<std::uint8_t> escrowBag = randomBytes(kEscrowBagSize);
    return answer.set("EscrowBag", std::span<const std::uint8_t>(escrowBag));
}

Plist LockdownSession::startSession(const Plist& request, Plist answer) {
    // Each successful StartSession issues a fresh id and replaces any earlier one on this
    // connection.
    auto host = device_.store().trustedHost(request.string("HostID").value_or(""));
    if (!host)
        return refuse(std::move(answer), "InvalidHostID");
    if (device_.locked())
        return refuse(std::move(answer), "PasswordProtected");
    sessionId_ = randomId();
    // Keeping the host record lets serve choose the device's TLS identity for that host once the
    // answer is out.
    if (device_.tls())
        tlsHost_ = std::move(host);
    return answer.set("SessionID", sessionId_).set("EnableSessionSSL", device_.tls());
}

Plist LockdownSession::startService(const Plist& request, Plist answer) {
    const auto service = request.string("Service");
    if (service)
        answer.set("Service", *service);
    // The Service name is echoed before the checks, so refusals still carry it.
    if (sessionId_.empty())
        return refuse(std::move(answer), "SessionInactive");
    if (!service || !VirtualDevice::offers(*service))
        return refuse(std::move(answer), "InvalidService");
    const std::uint64_t port = device_.startService(*service);
    // Services always start without their own TLS.
    return answer.set("Port", port).set("EnableServiceSSL", false);
}

}  // namespace quillo::devicesim
