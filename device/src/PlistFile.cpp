/*
 * Keeps property lists in PC files as XML: WritePlistFileDurably turns a node into XML text and
 * hands it to WritePcFileDurably, and ReadPlistDictFile reads a size-bounded file back and accepts
 * only a dictionary, which DictUint then queries.
 */
#include "PlistFile.h"

#include "PcFile.h"

#include <cstdlib>
#include <optional>

bool WritePlistFileDurably(const std::string& path, plist_t node, Durability durability) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // A null XML buffer means no text was produced, so nothing is written and the file at `path`
    // stays as it was.
    const bool written =
        xml != nullptr && WritePcFileDurably(path, std::string(xml, length), durability);
    free(xml);
    return written;
}

plist_t ReadPlistDictFile(const std::string& path, size_t maxBytes) {
    const std::optional<std::string> text = ReadPcFile(path, maxBytes);
    // An empty file is treated like a missing one, without parsing.
    if (!text || text->empty()) {
        return nullptr;
    }
    plist_t node = nullptr;
    plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &node);
    // Text that parses to an array or a scalar is freed here, so a caller only ever gets a
    // dictionary or null.
    if (node != nullptr && plist_get_node_type(node) != PLIST_DICT) {
        plist_free(node);
        node = nullptr;
    }
    return node;
}

// A stored 0 and a missing or wrongly typed entry give the same result.
uint64_t DictUint(plist_t dict, const char* key) {
    uint64_t value = 0;
    plist_t node = plist_dict_get_item(dict, key);
    if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) {
        plist_get_uint_val(node, &value);
    }
    return value;
}
