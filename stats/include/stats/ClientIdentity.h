// Who this client is, worked out at every start: the machine's identifier (first disk's
// serial number, else first network adapter's MAC address, else "unkown"), the description
// of the operating system, and the statistics base URL that carries both.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stats/ManagementSource.h"

// Most values one query stores, and the longest value kept (in UTF-16 units).
inline constexpr int kMaxQueryValues = 128;
inline constexpr size_t kMaxQueryValueChars = 127;
// Longest statistics base URL kept.
inline constexpr size_t kMaxBaseUrlChars = 2047;

using QueryPostProcessing = std::function<void(std::u16string*)>;

// Runs `query` on `source` and appends the text value of `property` of each result row to
// `values` (at most kMaxQueryValues, each cut to kMaxQueryValueChars, then passed through
// `postProcessing` when given). A row without a text value ends the enumeration. Returns the
// number of values appended, or the source's negative error.
int QueryWmiStrings(ManagementSource& source, std::string_view query, std::string_view property,
                    const QueryPostProcessing& postProcessing, std::vector<std::u16string>* values);

// Serial numbers of the physical disks (normalised), in the source's order; the count as for
// QueryWmiStrings.
int GetDiskSerials(ManagementSource& source, std::vector<std::u16string>* serials);
// MAC addresses of the physical network adapters, in the source's order.
int GetMacAddresses(ManagementSource& source, std::vector<std::u16string>* addresses);

// Some drivers report a serial number as 40 hexadecimal digits that encode 20 characters:
// such a text is decoded pair by pair. Then every blank is removed.
void NormalizeDiskSerial(std::u16string* serial);

// Fills ClientConfig "ClientID", "SERVERCFG_OS" and "VardoBILogURL". Runs once, at start-up,
// before any other thread exists. The statistics host comes from ServerSettings.
void InitClientIdentity(ManagementSource& source);
// The same with the machine's own hardware.
void InitClientIdentity();
