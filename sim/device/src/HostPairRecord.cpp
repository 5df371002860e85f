/*
 * Builds a fresh pairing identity: a self-signed root, plus host and device certificates issued by
 * that root. These are packed with the two generated private keys, a new host id and the given
 * identifiers into one dictionary. Any failed key generation, signing or PEM export returns empty
 * rather than a partial record.
 */
#include "HostPairRecord.h"

#include "Certificates.h"
#include "RandomId.h"

namespace quillo::devicesim {

namespace {

// Borrows the PEM text's buffer, so the PEM reaches set as bytes rather than as a string. The view
// is used only while those optionals are alive.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<Plist> makeHostPairRecord(EVP_PKEY* deviceKey, const std::string& systemBuid,
                                        const std::string& wifiAddress) {
    // Only the root and host keys are generated here; the device key is the caller's and is only
    // certified.
    const Key rootKey = generateKey();
    const Key hostKey = generateKey();
    if (!rootKey || !hostKey)
        return std::nullopt;
    // Subject and issuer key are the same, making the root self-signed and an authority. The host
    // and device certificates chain to it with serials 2 and 3.
    const auto rootCertificate = issueCertificate(
        {.subjectKey = rootKey.get(), .issuerKey = rootKey.get(), .authority = true});
    if (!rootCertificate)
        return std::nullopt;
    const auto hostCertificate = issueCertificate({.subjectKey = hostKey.get(),
                                                   .issuerKey = rootKey.get(),
                                                   .issuerPem = *rootCertificate,
                                                   .serial = 2});
    const auto deviceCertificate = issueCertificate({.subjectKey = deviceKey,
                                                     .issuerKey = rootKey.get(),
                                                     .issuerPem = *rootCertificate,
                                                     .serial = 3});
    // Only root and host private keys enter the record; the device's private key never leaves the
    // device.
    const auto rootPrivateKey = privateKeyPem(rootKey.get());
    const auto hostPrivateKey = privateKeyPem(hostKey.get());
    if (!hostCertificate || !deviceCertificate || !rootPrivateKey || !hostPrivateKey)
        return std::nullopt;
    Plist record = Plist::dict();
    // HostID is random on each call, so every record describes a new host.
    record.set("HostID", randomId())
        .set("SystemBUID", systemBuid)
        .set("RootCertificate", bytesOf(*rootCertificate))
        .set("RootPrivateKey", bytesOf(*rootPrivateKey))
        .set("HostCertificate", bytesOf(*hostCertificate))
        .set("HostPrivateKey", bytesOf(*hostPrivateKey))
        .set("DeviceCertificate", bytesOf(*deviceCertificate))
        .set("WiFiMACAddress", wifiAddress);
    return record;
}

}  // namespace quillo::devicesim
