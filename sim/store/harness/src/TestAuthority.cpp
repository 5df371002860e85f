/*
 * Builds a throwaway certificate authority with OpenSSL: fresh P-256 keys for a self-signed CA and
 * for a server certificate it signs, both valid from an hour ago until seven days ahead.
 * MakeCertificate is used twice, once with no issuer for the CA and once with the CA as issuer,
 * and the extension helper resolves key identifiers against the issuer it is given. The three
 * results are written as PEM files readable by their owner only, and the paths are returned only
 * when all three writes succeed.
 */
#include "storesim/TestAuthority.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace quillo::storesim {

namespace {

// Seven days.
constexpr long kValidSeconds = 7L * 24 * 3600;

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePointer = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPointer MakeKey() {
    // Null when key generation fails, which Create reports as an error.
    return KeyPointer(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are set so that "hash" and other issuer-dependent extension values can be
    // computed; no configuration database is used.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores its own copy, so the extension made here is freed either way; freeing
    // null is allowed.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (itself when the issuer
// is none), with the extensions given as (nid, value) pairs.
CertificatePointer MakeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                                   EVP_PKEY* issuerKey, long serial,
                                   const std::vector<std::pair<int, std::string>>& extensions) {
    CertificatePointer certificate(X509_new(), X509_free);
    X509* made = certificate.get();
    X509_NAME* name = X509_get_subject_name(made);
    // Version value 2 denotes an X.509 v3 certificate, which extensions require. Validity starts
    // 3600 seconds in the past and ends kValidSeconds ahead.
    bool ok =
        made != nullptr && X509_set_version(made, 2) == 1 &&
        ASN1_INTEGER_set(X509_get_serialNumber(made), serial) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(made), -3600) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(made), kValidSeconds) != nullptr &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) == 1 &&
        X509_set_issuer_name(made, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1 &&
        X509_set_pubkey(made, key) == 1;
    for (const auto& [nid, value] : extensions) {
        // Once a step fails, the remaining extensions are skipped and the certificate is not
        // signed.
        ok = ok && AddExtension(made, issuer != nullptr ? issuer : made, nid, value);
    }
    ok = ok && X509_sign(made, issuerKey, EVP_sha256()) > 0;
    return ok ? std::move(certificate) : CertificatePointer(nullptr, X509_free);
}

// The last part of `folder`, to tell authorities apart (a name has at most 64 characters).
std::string FolderName(const std::string& folder) {
    // The CA's common name is the 27-character "Quillo test CA (TEST ONLY) " plus at most 32
    // characters from here, 59 in all, which stays within the 64-character limit.
    return std::filesystem::path(folder).filename().string().substr(0, 32);
}

std::string AlternativeNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        in_addr address{};
        bool isAddress = inet_pton(AF_INET, name.c_str(), &address) == 1;
        list += (list.empty() ? "" : ",") + std::string(isAddress ? "IP:" : "DNS:") + name;
    }
    return list;
}

// Writes a PEM file readable by its owner only.
template <class Write>
bool WritePem(const std::string& path, Write write) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    // The PEM_write functions return 1 on success.
    bool written = write(file) == 1;
    // fclose also closes the descriptor, and a failed flush at close counts as a failed write.
    return std::fclose(file) == 0 && written;
}

}  // namespace

std::optional<TestAuthority> TestAuthority::Create(const std::string& folder,
                                                   const std::vector<std::string>& names,
                                                   std::string* error) {
    KeyPointer caKey = MakeKey();
    KeyPointer serverKey = MakeKey();
    if (!caKey || !serverKey) {
        *error = "cannot make the test keys";
        return std::nullopt;
    }
    // Serial 1 is the self-signed authority, allowed to sign certificates and revocation lists.
    CertificatePointer ca = MakeCertificate(
        caKey.get(), "Quillo test CA (TEST ONLY) " + FolderName(folder), nullptr, caKey.get(), 1,
        {{NID_basic_constraints, "critical,CA:TRUE"},
         {NID_key_usage, "critical,keyCertSign,cRLSign"},
         {NID_subject_key_identifier, "hash"}});
    // Serial 2 is the server certificate; its common name is the first of `names`, or "server"
    // when there are none.
    CertificatePointer server =
        ca ? MakeCertificate(serverKey.get(), names.empty() ? "server" : names.front(), ca.get(),
                             caKey.get(), 2,
                             {{NID_basic_constraints, "critical,CA:FALSE"},
                              {NID_key_usage, "critical,digitalSignature"},
                              {NID_ext_key_usage, "serverAuth"},
                              {NID_subject_alt_name, AlternativeNames(names)}})
           : CertificatePointer(nullptr, X509_free);
    if (!server) {
        *error = "cannot make the test certificates";
        return std::nullopt;
    }
    TestAuthority authority{folder + "/test-ca.pem", folder + "/test-server.pem",
                            folder + "/test-server-key.pem"};
    // The writes stop at the first failure, so files written before it stay in the folder.
    if (!WritePem(authority.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); }) ||
        !WritePem(authority.certificateFile,
                  [&](FILE* f) { return PEM_write_X509(f, server.get()); }) ||
        !WritePem(authority.keyFile, [&](FILE* f) {
            return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        })) {
        *error = "cannot write the test certificates into " + folder;
        return std::nullopt;
    }
    return authority;
}

}  // namespace quillo::storesim
