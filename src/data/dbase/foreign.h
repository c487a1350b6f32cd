// The values of the field types this program reads in other programs' formats but never
// writes (Visual FoxPro's I B Y T, dBASE 7's I + O @; see FieldType), as text, and the bytes of
// binary values as hex digits. Layouts in docs/dbase-format.md.
#pragma once

#include <string>
#include <string_view>

#include "data/dbase/table.h"

namespace tally::dbase::foreign {

// True for the types whose bytes are a binary number or time (Integer, Long, Double, Double7,
// Currency, DateTime, Timestamp).
bool isBinaryNumberType(FieldType type);

// The value of `stored` (exactly the field's width) as text: numbers with the format's
// decimal point (a double in the fewest digits that read back the same, a currency with its
// four decimals), times as the format's date, a space and HH:MM:SS (".mmm" when there are
// milliseconds). A blank value (all NULs or spaces; a time without a day) is "".
void appendText(std::string& out, FieldType type, std::string_view stored, const TextFormat& fmt);

// Bytes as two upper-case hex digits each.
void appendHex(std::string& out, std::string_view bytes);

// What is wrong with such a value, or "" when nothing is (a time of day past midnight).
std::string fault(FieldType type, std::string_view stored);

}  // namespace tally::dbase::foreign
