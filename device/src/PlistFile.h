// Property lists the repair keeps in files on the PC (the only-copy mark, a manifest, a
// restore journal), stored as XML.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "PcFile.h"

// Writes `node` as XML to `path` in one step (see WritePcFileDurably).
bool WritePlistFileDurably(const std::string& path, plist_t node,
                           Durability durability = Durability::Synced);

// The dictionary stored at `path` (the caller frees it); null when the file is missing,
// larger than `maxBytes`, or holds no dictionary.
plist_t ReadPlistDictFile(const std::string& path, size_t maxBytes);

// A number of a dictionary; 0 when it is missing or no unsigned number.
uint64_t DictUint(plist_t dict, const char* key);
