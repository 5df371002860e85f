// Text rendering of property-list values as the device services report them: numbers end
// with a line feed, data is base64, containers are flattened into one text.
#pragma once

#include "device/DeviceTypes.h"

#include <plist/plist.h>

#include <cstddef>
#include <optional>
#include <string>

// RFC 4648 base64, standard alphabet, '=' padding, no line breaks.
std::string Base64Encode(const unsigned char* bytes, size_t length);

// The text form of one node (nested containers included). Every value is also traced,
// indented by one space per nesting level.
std::string PropertyToText(plist_t node);

// The text of a string node; absent for another node type or a text with an embedded NUL
// (which no reader of these values expects, and which libplist's own getter refuses).
std::optional<std::string> StringValue(plist_t node);

// A string entry of a dictionary, as StringValue.
std::optional<std::string> DictString(plist_t dict, const char* key);

// properties[key] = PropertyToText(value) for each entry of a dictionary node, in order.
void DictToProperties(plist_t dict, DeviceProperties& properties);
