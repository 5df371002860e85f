// Where the client identity reads the machine's hardware from: a query interface in the
// shape of the system-management service (a query text and a property name in, one value per
// result row out), so the identity's post-processing works the same on any provider.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two queries the client identity runs.
inline constexpr std::string_view kPhysicalMediaQuery = "SELECT * FROM Win32_PhysicalMedia  ";
inline constexpr std::string_view kSerialNumberProperty = "SerialNumber";
inline constexpr std::string_view kNetworkAdapterQuery =
    "SELECT * FROM Win32_NetworkAdapter WHERE (MACAddress IS NOT NULL) AND (NOT (PNPDeviceID "
    "LIKE 'ROOT%'))";
inline constexpr std::string_view kMacAddressProperty = "MACAddress";

// One value per result row in the provider's order; none where the row's property is not a
// text.
using ManagementRows = std::vector<std::optional<std::u16string>>;

class ManagementSource {
public:
    static constexpr int kUnreachable = -2;
    static constexpr int kQueryFailed = -3;

    virtual ~ManagementSource() = default;

    // Runs `query` and reads `property` of every result row into `rows`. Returns 0, or
    // kUnreachable when the provider cannot be reached, kQueryFailed when it cannot run the
    // query.
    virtual int Select(std::string_view query, std::string_view property, ManagementRows* rows) = 0;
};
