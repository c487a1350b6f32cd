#include "data/collation.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tally::data {

CollationKeys::CollationKeys(const QLocale& locale) {
    if (locale.language() == QLocale::C) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.bcp47Name().replace('-', '_').toLatin1();
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status) || collator == nullptr) {
        return;  // ICU cannot collate for it: code point order
    }
    // QCollator's settings: normalised, tertiary strength (case counts), punctuation not
    // ignorable, digits not read as numbers.
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    collator_ = collator;
}

CollationKeys::~CollationKeys() {
    if (collator_ != nullptr) {
        ucol_close(collator_);
    }
}

bool CollationKeys::part(std::string_view utf8, std::size_t offset, unsigned char* out,
                         std::size_t n) const {
    std::memset(out, 0, n);
    if (collator_ == nullptr) {
        if (offset >= utf8.size()) {
            return true;
        }
        const std::size_t take = std::min(n, utf8.size() - offset);
        std::memcpy(out, utf8.data() + offset, take);
        return take < n;
    }
    // The key's bytes from its start up to the end of the part asked for; ICU makes only as
    // many as asked, so a short prefix costs little.
    UCharIterator iter;
    uiter_setUTF8(&iter, utf8.data(), static_cast<int32_t>(utf8.size()));
    std::uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const std::size_t want = offset + n;
    scratch_.resize(want);
    const int32_t got =
        ucol_nextSortKeyPart(collator_, &iter, state, reinterpret_cast<uint8_t*>(scratch_.data()),
                             static_cast<int32_t>(want), &status);
    if (U_FAILURE(status) || got < 0) {
        return true;
    }
    const auto length = static_cast<std::size_t>(got);
    if (length > offset) {
        std::memcpy(out, scratch_.data() + offset, length - offset);
    }
    return length < want;
}

std::string CollationKeys::key(std::string_view utf8) const {
    std::string out(64, '\0');
    while (!part(utf8, 0, reinterpret_cast<unsigned char*>(out.data()), out.size())) {
        out.assign(out.size() * 2, '\0');
    }
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace tally::data
