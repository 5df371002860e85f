/*
 * Reuses the stored key when the file has content. Otherwise it generates a key and returns it
 * only after its PEM is written, so a key that could not be stored is never handed out.
 */
#include "DeviceKey.h"

#include "DeviceStore.h"

namespace quillo::devicesim {

Key loadOrCreateDeviceKey(const std::filesystem::path& file) {
    if (const auto existing = readWholeFile(file); existing && !existing->empty())
        return readPrivateKeyPem(*existing);
    Key key = generateKey();
    const auto pem = key ? privateKeyPem(key.get()) : std::nullopt;
    if (!pem || !writeFileAtomically(file, *pem))
        return nullptr;
    return key;
}

}  // namespace quillo::devicesim
