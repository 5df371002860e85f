/*
 * Builds the client's identity once at start-up and stores it in the client configuration: a
 * hardware identifier, a URL-encoded system description and, from both, the base statistics URL.
 * QueryWmiStrings reads one column of a management query through a ManagementSource.
 * GetDiskSerials and GetMacAddresses choose the query and post-processing, and ClientIdentifier
 * takes the first disk serial, else the first MAC address. The parameterless InitClientIdentity
 * runs all of this on the Linux source.
 */
#include "stats/ClientIdentity.h"

#include <algorithm>

#include "common/ClientConfig.h"
#include "common/CodePage.h"
#include "common/ServerSettings.h"
#include "common/Trace.h"
#include "stats/LinuxManagementSource.h"
#include "stats/OsDescription.h"
#include "stats/UrlEncode.h"

namespace {

constexpr char kClientName[] = "QuilloHelperPC";
constexpr char kClientVersion[] = "1.0.0";
constexpr char kChannel[] = "duridevir";
constexpr char kUnknownClient[] = "unkown";

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

std::string ClientIdentifier(ManagementSource& source) {
    std::vector<std::u16string> values;
    // Both lists fill the same vector, and MAC addresses are read only when no serial was read
    // (zero rows or an error status). So values.front() is the first serial when there is one,
    // else the first address.
    if (GetDiskSerials(source, &values) < 1 && GetMacAddresses(source, &values) < 1) {
        return kUnknownClient;
    }
    return WideToCodePage(values.front(), CP_UTF8);
}

std::string OsDescription() {
    std::u16string name;
    std::u16string bitness;
    DescribeRunningSystem(&name, &bitness);
    // The bitness goes in parentheses right after the name, and UrlEncode then turns blanks into
    // "+" and the parentheses into %28 and %29, so "Linux(64)" gives "Linux%2864%29".
    return UrlEncode(WideToCodePage(name + u"(" + bitness + u")", CP_ACP));
}

}  // namespace

int QueryWmiStrings(ManagementSource& source, std::string_view query, std::string_view property,
                    const QueryPostProcessing& postProcessing,
                    std::vector<std::u16string>* values) {
    ManagementRows rows;
    const int status = source.Select(query, property, &rows);
    if (status < 0) {
        return status;
    }
    int count = 0;
    for (const std::optional<std::u16string>& row : rows) {
        // A row without text ends the reading, so later rows are dropped even when they carry
        // text; an error status from Select has already been returned above with values untouched.
        if (count == kMaxQueryValues || !row) {
            break;
        }
        std::u16string value = row->substr(0, kMaxQueryValueChars);
        if (postProcessing) {
            postProcessing(&value);
        }
        values->push_back(std::move(value));
        ++count;
    }
    return count;
}

int GetDiskSerials(ManagementSource& source, std::vector<std::u16string>* serials) {
    return QueryWmiStrings(source, kPhysicalMediaQuery, kSerialNumberProperty, NormalizeDiskSerial,
                           serials);
}

int GetMacAddresses(ManagementSource& source, std::vector<std::u16string>* addresses) {
    return QueryWmiStrings(source, kNetworkAdapterQuery, kMacAddressProperty, nullptr, addresses);
}

void NormalizeDiskSerial(std::u16string* serial) {
    constexpr size_t kEncodedLength = 40;
    // Only a value of exactly 40 hexadecimal digits is decoded, pairwise into 20 characters:
    // digits "4" and "1" give 4*16+1 = 65. Blanks are removed in every case.
    if (serial->size() == kEncodedLength &&
        std::all_of(serial->begin(), serial->end(),
                    [](char16_t c) { return HexDigitValue(c) >= 0; })) {
        std::u16string decoded;
        for (size_t i = 0; i < kEncodedLength; i += 2) {
            decoded.push_back(static_cast<char16_t>(HexDigitValue((*serial)[i]) * 16 +
                                                    HexDigitValue((*serial)[i + 1])));
        }
        *serial = std::move(decoded);
    }
    std::erase(*serial, u' ');
}

void InitClientIdentity(ManagementSource& source) {
    // ClientID must be stored first, because the URL below reads it back from the configuration.
    ClientConfig::Value("ClientID") = ClientIdentifier(source);
    ClientConfig::Value("SERVERCFG_OS") = OsDescription();

    // The time carries a blank and the identifier comes from the hardware: the HTTP transfer
    // percent-encodes blanks and control bytes in the request target, and query delimiters
    // in the identifier are escaped here so that it stays one value.
    std::string url =
        ServerSettings::Get(ServerSetting::Statistics) + "/rk.js?p=t:" + FormatLocalTime() +
        ",d:" + EscapeQueryDelimiters(ClientConfig::Value("ClientID")) + ",k:" + kClientName +
        ",g:" + kClientVersion + ",c:" + kChannel + ",o:" + ClientConfig::Value("SERVERCFG_OS");
    url.resize(std::min(url.size(), kMaxBaseUrlChars));
    ClientConfig::Value("VardoBILogURL") = std::move(url);
}

void InitClientIdentity() {
    LinuxManagementSource machine;
    InitClientIdentity(machine);
}
