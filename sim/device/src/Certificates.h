#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::devicesim {

// The keys and X.509 certificates of pairing, in the PEM forms a pair record holds.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

// A new 2048-bit RSA key, as phones and hosts use for pairing.
Key generateKey();
// PKCS#1 PEM forms: "RSA PRIVATE KEY" and "RSA PUBLIC KEY".
std::optional<std::string> privateKeyPem(EVP_PKEY* key);
std::optional<std::string> publicKeyPem(EVP_PKEY* key);
Key readPrivateKeyPem(std::string_view pem);
Certificate readCertificate(std::string_view pem);

// A certificate for subjectKey signed by issuerKey. Without an issuer certificate it is
// self-signed (issuerKey must then be subjectKey); an authority may sign others.
struct CertificateRequest {
    EVP_PKEY* subjectKey = nullptr;
    EVP_PKEY* issuerKey = nullptr;
    std::string_view issuerPem;  // empty: self-signed
    bool authority = false;
    long serial = 1;
};
std::optional<std::string> issueCertificate(const CertificateRequest& request);

}  // namespace quillo::devicesim
