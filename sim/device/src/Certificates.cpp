/*
 * Creates RSA keys and X.509 certificates with OpenSSL and converts them to and from PEM text.
 * issueCertificate self-signs when no issuer PEM is given and otherwise names the parsed issuer.
 * In both cases it sets version 3, a serial, ten years of validity from now, a fixed common name,
 * and basic-constraints, subject-key-identifier and key-usage extensions chosen by the authority
 * flag. Each step returns empty on an OpenSSL failure.
 */
#include "Certificates.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace quillo::devicesim {

namespace {

// Ten years of 365 days, leap days ignored: 315360000 seconds.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// selection picks either the key pair or the public key alone, and the "type-specific" structure
// writes RSA keys in their PKCS#1 form.
std::optional<std::string> encodeKey(EVP_PKEY* key, int selection) {
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", "type-specific", nullptr),
        OSSL_ENCODER_CTX_free);
    unsigned char* pem = nullptr;
    std::size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &pem, &length) != 1)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(pem), length);
    // The encoder allocated the buffer, so it is freed with OPENSSL_free once the text has been
    // copied.
    OPENSSL_free(pem);
    return text;
}

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // The issuer in the context lets extension values refer to the signer; for a self-signed
    // certificate the issuer is the certificate itself.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // -1 appends the extension at the end. The certificate keeps its own copy, so this one is
    // freed whether or not adding succeeded.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

}  // namespace

Key generateKey() {
    return Key(EVP_RSA_gen(2048));
}

std::optional<std::string> privateKeyPem(EVP_PKEY* key) {
    return encodeKey(key, EVP_PKEY_KEYPAIR);
}

std::optional<std::string> publicKeyPem(EVP_PKEY* key) {
    return encodeKey(key, EVP_PKEY_PUBLIC_KEY);
}

Key readPrivateKeyPem(std::string_view pem) {
    // The BIO reads the text in place, so pem must stay alive for the call; a failed parse gives
    // an empty Key.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Certificate readCertificate(std::string_view pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::optional<std::string> issueCertificate(const CertificateRequest& request) {
    Certificate certificate(X509_new());
    if (!certificate)
        return std::nullopt;
    Certificate issuer;
    if (!request.issuerPem.empty()) {
        issuer = readCertificate(request.issuerPem);
        if (!issuer)
            return std::nullopt;
    }
    // With no issuer, the certificate's own subject becomes its issuer name.
    X509* signer = issuer ? issuer.get() : certificate.get();
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const auto* commonName = reinterpret_cast<const unsigned char*>(
        request.authority ? "Root Certification Authority" : "Pairing");
    // Version value 2 means X.509 v3, and the && chain stops at the first failing step. The public
    // key is set before the subject key identifier because "hash" derives it from that key. The CN
    // is added before set_issuer_name, which copies the subject name when the certificate signs
    // itself.
    const bool ok =
        X509_set_version(certificate.get(), 2) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), request.serial) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds) &&
        X509_set_pubkey(certificate.get(), request.subjectKey) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) == 1 &&
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1 &&
        addExtension(certificate.get(), signer, NID_basic_constraints,
                     request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
        addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash") &&
        addExtension(certificate.get(), signer, NID_key_usage,
                     request.authority ? "critical,keyCertSign,cRLSign"
                                       : "critical,digitalSignature,keyEncipherment") &&
        X509_sign(certificate.get(), request.issuerKey, EVP_sha256()) > 0;
    if (!ok)
        return std::nullopt;
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate.get()) != 1)
        return std::nullopt;
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, which has no terminating NUL, so the text
    // is copied out with its explicit length before the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace quillo::devicesim
