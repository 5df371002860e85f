/*
 * Builds a small IPA with libzip for simulator tests. It writes an Info.plist made from the spec
 * in XML or binary form, a filler executable of executableSize 'x' bytes, a sinf file, an empty
 * iTunesMetadata.plist, and an entitlements file only when an identifier is given. Any failed
 * entry discards the archive instead of closing it, so the changes are not written.
 */
#include "IpaBuilder.h"

#include "Plist.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quillo::devicesim::test {

namespace {

// Returns false when the source or the entry cannot be made. On success libzip owns the copied
// buffer.
bool addEntry(zip_t* archive, const std::string& name, std::string_view bytes) {
    // libzip copies nothing until zip_close, so the source owns a copy of the bytes.
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    // Copies zero bytes for empty content, but the pointer still comes from a real allocation of
    // one byte.
    std::memcpy(copy, bytes.data(), bytes.size());
    // The last argument 1 hands the buffer to the source, which frees it with itself.
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (!source) {
        std::free(copy);
        return false;
    }
    // ZIP_FL_OVERWRITE replaces an entry of the same name. A failed add leaves the source
    // unconsumed, so it is freed here.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace

bool writeIpa(const std::filesystem::path& file, const IpaSpec& spec) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const std::string app = "Payload/" + spec.executable + ".app/";
    Plist info = Plist::dict();
    info.set("CFBundleIdentifier", spec.bundleId)
        .set("CFBundleExecutable", spec.executable)
        .set("CFBundleDisplayName", spec.displayName)
        .set("CFBundleName", spec.executable)
        .set("CFBundleShortVersionString", spec.version)
        .set("CFBundleVersion", spec.version);
    std::string infoBytes;
    // The same dictionary goes into either form, so both kinds of Info.plist carry identical keys.
    if (spec.binaryInfoPlist) {
        const auto bin = info.toBinary();
        infoBytes.assign(bin.begin(), bin.end());
    } else {
        infoBytes = info.toXml();
    }
    bool ok = addEntry(archive, app + "Info.plist", infoBytes) &&
              addEntry(archive, app + spec.executable, std::string(spec.executableSize, 'x')) &&
              addEntry(archive, app + "SC_Info/" + spec.executable + ".sinf", "sinf") &&
              addEntry(archive, "iTunesMetadata.plist", Plist::dict().toXml());
    // The entitlements file is added only when an identifier is given and the earlier entries
    // succeeded.
    if (ok && !spec.applicationIdentifier.empty()) {
        Plist entitlements = Plist::dict();
        entitlements.set("application-identifier", spec.applicationIdentifier);
        ok = addEntry(archive, app + "archived-expanded-entitlements.xcent", entitlements.toXml());
    }
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    // Nothing reaches the disk until zip_close, which returns 0 once the archive is written.
    return zip_close(archive) == 0;
}

}  // namespace quillo::devicesim::test
