// Encoding of texts that become part of a statistics request's query.
#pragma once

#include <string>
#include <string_view>

// Byte by byte: ASCII letters and digits are copied, white-space bytes (blank, tab, line
// feed, vertical tab, form feed, carriage return) become "+", every other byte becomes "%"
// and two upper-case hexadecimal digits. "a b(c)" gives "a+b%28c%29".
std::string UrlEncode(std::string_view text);

// Percent-encodes the bytes that would change the structure of a query if an outside text
// carried them ("%", "&", "#", "+"); everything else is kept, so the texts stay readable and
// a server's ordinary query decoding gives them back unchanged.
std::string EscapeQueryDelimiters(std::string_view text);
