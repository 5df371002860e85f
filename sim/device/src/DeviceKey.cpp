#include "DeviceKey.h"

#include "DeviceStore.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace quillo::devicesim {

namespace {

std::optional<std::string> createPublicKeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key)
        return std::nullopt;
    std::unique_ptr<OSSL_ENCODER_CTX, decltype(&OSSL_ENCODER_CTX_free)> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific",
                                      nullptr),
        OSSL_ENCODER_CTX_free);
    unsigned char* pem = nullptr;
    std::size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &pem, &length) != 1)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(pem), length);
    OPENSSL_free(pem);
    return text;
}

}  // namespace

std::optional<std::string> loadOrCreateDevicePublicKey(const std::filesystem::path& file) {
    if (auto existing = readWholeFile(file); existing && !existing->empty())
        return existing;
    auto pem = createPublicKeyPem();
    if (!pem || !writeFileAtomically(file, *pem))
        return std::nullopt;
    return pem;
}

}  // namespace quillo::devicesim
