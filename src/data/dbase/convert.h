// The conversions between a field's stored bytes and the text the user reads and types, for
// the types that need no code page beyond ASCII (N, F, D, L). Character and memo text go
// through CodePage.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::dbase::convert {

// An entry as messages quote it: 'text', or for a long one its first 60 characters, an
// ellipsis and its length ('ab…' (104857600 characters)), so that no message grows with it.
std::string quoted(std::string_view s);

// Stored bytes without spaces and NULs at either end.
std::string_view trimBlank(std::string_view s);

// N / F: the stored number trimmed, with the user's decimal point; all stars (a null) is "".
// Anything else that is not a plain number is shown as stored (trimmed).
void appendNumberText(std::string& out, std::string_view stored, char decimalPoint);
// The entry as `field.width` bytes, right-aligned with exactly `field.decimals` decimals;
// blank entry: all spaces. The entry is read by numbers::readNumber() with the format's
// decimal point ('.' too unless it groups) and grouping separator.
Result<std::string> encodeNumber(const Field& field, std::string_view entry, const TextFormat& fmt);

// D: YYYYMMDD shown in the user's order with a four-digit year; blank (or all zeros): "".
// Bytes that are no date are shown as stored.
void appendDateText(std::string& out, std::string_view stored, const TextFormat& fmt);
// Entry in the user's form or YYYY-MM-DD; blank: 8 spaces.
Result<std::string> encodeDate(const Field& field, std::string_view entry, const TextFormat& fmt);
// "MM/DD/YYYY" for messages.
std::string datePattern(const TextFormat& fmt);
bool isValidDate(int year, int month, int day);

// L: "T", "F", or "" for unknown.
void appendLogicalText(std::string& out, std::string_view stored);
Result<std::string> encodeLogical(const Field& field, std::string_view entry);

}  // namespace tally::dbase::convert
