// A field's value both ways: the stored bytes as display text (text(), checkField()), and an
// entry checked and encoded as the bytes to store (encode(), encodeRecord()).
#include <algorithm>
#include <bit>
#include <cstring>

#include "data/dbase/convert.h"
#include "data/dbase/foreign.h"
#include "data/dbase/table_impl.h"

namespace tally::dbase {

namespace {

// A character field's bytes without the spaces and NULs that pad it on the right, eight
// bytes at a time: most of a field is padding.
std::string_view withoutPadding(std::string_view s) {
    // Works back from the end. Clearing bit 0x20 in each byte turns a space (0x20) into 0 and
    // leaves a NUL at 0, while other byte values keep at least one bit, so a zero word is eight
    // bytes of padding.
    std::size_t n = s.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + n - 8, 8);
        // "Oslo" and four spaces, little endian: the four spaces are the high bytes of the word,
        // 'o' becomes 0x4F, countl_zero gives 33, 33 / 8 = 4 and last = 3, so 0 + 3 + 1 = 4 bytes
        // remain. On a big-endian machine the last byte in memory is the lowest of the word, hence
        // countr_zero.
        if (const std::uint64_t other = word & ~0x2020202020202020ull; other != 0) {
            // The last byte other than space or NUL among these eight ends the text.
            const auto last = std::endian::native == std::endian::little
                                  ? 7 - std::countl_zero(other) / 8
                                  : 7 - std::countr_zero(other) / 8;
            return s.substr(0, n - 8 + static_cast<std::size_t>(last) + 1);
        }
        n -= 8;
    }
    // Fewer than eight bytes are left here, so no whole word can be loaded without reading before
    // the start of the field.
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0'))
        --n;
    return s.substr(0, n);
}

// True when every byte is below 0x80, eight at a time.
bool isAscii(std::string_view s) {
    std::size_t i = 0;
    // Written as i + 8 <= size so that a text shorter than eight bytes skips this loop; size - 8
    // would wrap around, being unsigned.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

}  // namespace

bool Table::Impl::isNull(std::string_view record, const Field& f) const {
    // A negative nullBit means the field has no null flag. It has to be tested first, because
    // bitSet() turns the bit number into an unsigned offset.
    return f.nullBit >= 0 && bitSet(record, f.nullBit);
}

bool Table::Impl::bitSet(std::string_view record, int bit) const {
    // Bits count from the lowest bit of the first flag byte: bit 10 is bit 2 of the byte at
    // nullFlagsOffset + 1. A flag byte past the end of the record counts as not set.
    const std::size_t at = header.nullFlagsOffset + static_cast<std::size_t>(bit) / 8;
    return at < record.size() && ((static_cast<unsigned char>(record[at]) >> (bit % 8)) & 1) != 0;
}

std::string_view Table::Impl::varBytes(std::string_view record, const Field& f) const {
    std::string_view bytes = record.substr(f.offset, f.width);
    // With the length bit set, the last byte of the field is the length and not data; with it
    // clear, the data fills the whole width. The length is held to width - 1: in a field of 10
    // bytes a length byte of 4 gives 4 bytes, and one of 200 gives 9. checkField() reports the
    // second as damage.
    if (f.lengthBit >= 0 && bitSet(record, f.lengthBit)) {
        const auto n = static_cast<unsigned char>(bytes.back());
        bytes = bytes.substr(0, std::min<std::size_t>(n, bytes.size() - 1));
    }
    return bytes;
}

Status Table::Impl::encodeInto(const Field& f, std::string_view utf8, const TextFormat& fmt,
                               char* dst, std::string& scratch) const {
    // dst must have room for f.width bytes. Each case writes there after its checks have passed,
    // so a refused entry leaves dst as it was.
    switch (f.type) {
        case FieldType::Character: {
            std::string_view s = utf8;
            // Trimmed before the length is measured: "AB" followed by three spaces fits a field of
            // width 2 and is not refused as too long.
            while (!s.empty() && s.back() == ' ')
                s.remove_suffix(1);  // the padding holds them anyway
            scratch.clear();
            if (auto st = encodeText(f, s, scratch); !st)
                return st;
            // The length is that of the stored bytes, not of the UTF-8 entry: "ééé" is 6 bytes as
            // typed, but takes 3 in a single-byte code page and fits a width of 3, while a UTF-8
            // table needs 6.
            if (scratch.size() > f.width) {
                Fault fault;
                fault.kind = Fault::Kind::TooLong;
                fault.field = f.name;
                fault.entry = std::string(s);
                fault.limit = f.width;
                fault.actual = static_cast<int>(scratch.size());
                // In these code pages one character can take several bytes, so the message must
                // count bytes; in the others a byte is a character, and the user is told
                // characters.
                fault.inBytes = codePage->isUtf8() || codePage->isMultiByte();
                if (fault.inBytes)
                    return Status::invalidArgument(f.name + " holds " + std::to_string(f.width) +
                                                   " bytes; the entry needs " +
                                                   std::to_string(scratch.size()))
                        .withFault(std::move(fault));
                return Status::invalidArgument(f.name + " holds " + std::to_string(f.width) +
                                               " characters; the entry has " +
                                               std::to_string(scratch.size()))
                    .withFault(std::move(fault));
            }
            // All f.width bytes are set, since encodeRecord() may pass a buffer that still holds
            // an earlier record. No NUL ends the text.
            std::copy(scratch.begin(), scratch.end(), dst);
            std::memset(dst + scratch.size(), ' ', f.width - scratch.size());
            return Status::OK();
        }
        case FieldType::Numeric:
        case FieldType::Float:
        case FieldType::Date:
        case FieldType::Logical: {
            auto bytes = f.type == FieldType::Date      ? convert::encodeDate(f, utf8, fmt)
                         : f.type == FieldType::Logical ? convert::encodeLogical(f, utf8)
                                                        : convert::encodeNumber(f, utf8, fmt);
            if (!bytes)
                return bytes.status();
            // Relies on the three converters returning the full field width, padding included; a
            // shorter result would be read past its end.
            std::memcpy(dst, bytes->data(), f.width);
            return Status::OK();
        }
        // encode() and encodeRecord() send memo fields to encodeMemo() before they get here, as
        // the record holds a block reference and not the text.
        case FieldType::Memo:
            return Status::invalidArgument(f.name + ": a memo is not stored in the record");
        default:
            break;
    }
    // This holds for an empty entry too, so encodeRecord() fails on a table that has a field of
    // such a type.
    return Status::notSupported(f.name + ": a field of type '" + std::string(1, f.typeByte) +
                                "' is read, never written, by this program");
}

Status Table::Impl::encodeText(const Field& f, std::string_view utf8, std::string& out) const {
    char32_t bad = 0;
    // out may already hold text, so the place where this entry begins is kept and refuseMisread()
    // looks at the new bytes alone. When it refuses, those bytes stay in out, and the caller must
    // not use them.
    const std::size_t from = out.size();
    if (codePage->encodeAppend(out, utf8, &bad))
        return peersReadOtherwise ? refuseMisread(f, std::string_view(out).substr(from))
                                  : Status::OK();
    // The replacement character stands for input that could not be read as UTF-8; other values of
    // bad name a character that the code page lacks.
    if (bad == 0xFFFD)
        return Status::invalidArgument(f.name + ": the entry is not valid text (UTF-8)");
    Fault fault;
    fault.kind = Fault::Kind::UnstorableText;
    fault.field = f.name;
    fault.entry = describeCodePoint(bad);
    fault.codePage = codePage->name();
    return Status::invalidArgument(f.name + ": the character " + describeCodePoint(bad) +
                                   " cannot be stored in code page " + codePage->name())
        .withFault(std::move(fault));
}

Status Table::Impl::refuseMisread(const Field& f, std::string_view stored) const {
    for (char c : stored) {
        const auto b = static_cast<unsigned char>(c);
        // The euro sign is 0x80 in 1252 and is refused; é is 0xE9, the same character in both code
        // pages, and passes.
        if (b < 0x80 || b > 0x9F)
            continue;
        // The byte is decoded back to its character so that the message can name what the user
        // typed. The first such byte ends the search.
        std::string text;
        codePage->decodeAppend(text, std::string_view(&c, 1));
        std::size_t i = 0;
        const std::string character = describeCodePoint(nextCodePoint(text, i));
        Fault fault;
        fault.kind = Fault::Kind::MisreadText;
        fault.file = path;
        fault.field = f.name;
        fault.entry = character;
        fault.codePage = "ISO-8859-1";
        return Status::invalidArgument(
                   f.name + ": the character " + character + " is not written into this table: " +
                   "its language driver byte 0x57 makes GDAL read it as ISO-8859-1, where that " +
                   "byte is a control character (a .cpg file beside the table holding 1252 " +
                   "lets every program read it as 1252)")
            .withFault(std::move(fault));
    }
    return Status::OK();
}

Status Table::Impl::encodeMemo(const Field& f, std::string_view utf8, std::string& out) const {
    // encodeText() appends, so text left from an earlier call would otherwise become part of this
    // memo.
    out.clear();
    if (auto st = encodeText(f, utf8, out); !st)
        return st;
    // A reader takes the first 0x1A as the end of the memo, so text after one inside it would be
    // lost.
    if (out.find(kEndMarker) != std::string::npos)
        return Status::invalidArgument(f.name + ": a memo cannot hold the character U+001A");
    return Status::OK();
}

Status Table::encodeRecord(const std::vector<std::string>& utf8Values, const TextFormat& fmt,
                           EncodedRecord& out) const {
    const auto& fields = d_->header.fields;
    if (utf8Values.size() != fields.size())
        return Status::invalidArgument(d_->path + ": " + std::to_string(utf8Values.size()) +
                                       " values given for " + std::to_string(fields.size()) +
                                       " fields");
    // out can be reused from record to record: resize() keeps the old bytes, and the loop below
    // overwrites them field by field. After a failure out is partly filled and must not be stored.
    out.bytes.resize(d_->header.recordLength);
    char* record = out.bytes.data();
    // The first byte is the deletion flag: a space for a live record, '*' for a deleted one (see
    // setDeleted()).
    record[0] = ' ';
    out.memos.clear();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Field& f = fields[k];
        Status st;
        if (f.type == FieldType::Memo) {
            // The reference stays blank, meaning no memo, because the block number is not known
            // until the text has been stored. The text goes into out.memos with its field number.
            std::memset(record + f.offset, ' ', f.width);
            if (!utf8Values[k].empty()) {
                out.memos.emplace_back(static_cast<int>(k), std::string());
                st = d_->encodeMemo(f, utf8Values[k], out.memos.back().second);
                // A text that encodes to nothing gets no entry, so no block is taken for it and
                // the reference stays blank.
                if (st && out.memos.back().second.empty())
                    out.memos.pop_back();
            }
        } else {
            st = d_->encodeInto(f, utf8Values[k], fmt, record + f.offset, out.scratch);
        }
        if (!st)
            return st;
    }
    return Status::OK();
}

// One field's text onto out. False only for a memo that cannot be read, with `fault` set: no
// Status is made on the way of every other field.
bool Table::Impl::appendFieldText(std::string& out, std::string_view record, const Field& f,
                                  const TextFormat& fmt, Status& fault) const {
    const std::string_view bytes = record.substr(f.offset, f.width);
    // A null field shows as empty text: its stored bytes are not looked at, and true is returned
    // because nothing is wrong.
    if (f.nullBit >= 0 && isNull(record, f))
        return true;
    // Must come before the ASCII test below: these fields hold raw binary, where a byte such as
    // 0xFF is part of a number and must not be decoded as text.
    if (foreign::isBinaryNumberType(f.type)) {
        foreign::appendText(out, f.type, bytes, fmt);
        return true;
    }
    // Bytes beyond ASCII in N, F, D or L are no number, date or logical but text another
    // program stored there: shown in the table's code page as text is, never as bytes that
    // are no UTF-8.
    const bool text = f.type == FieldType::Character || f.type == FieldType::Varchar;
    // Memo types are left out because their reference may be 4 binary bytes, and Varbinary because
    // its bytes are shown as hex; both may hold high bytes rightly.
    if (!text && !isMemoType(f.type) && f.type != FieldType::Varbinary && !isAscii(bytes)) {
        codePage->decodeAppend(out, convert::trimBlank(bytes));
        return true;
    }
    switch (f.type) {
        case FieldType::Character:
            codePage->decodeAppend(out, withoutPadding(bytes));
            return true;
        case FieldType::Varchar:
            // Trailing spaces are kept here, unlike in a Character field: the length byte says
            // where the text ends, so they are data.
            codePage->decodeAppend(out, varBytes(record, f));
            return true;
        case FieldType::Varbinary:
            foreign::appendHex(out, varBytes(record, f));
            return true;
        case FieldType::General:
        case FieldType::Picture:
        case FieldType::Blob:
        case FieldType::BinaryMemo: {
            std::string memo;
            fault = readMemo(bytes, memo, f.name);
            // A Status tests true when it is OK, so this is the failure branch. A missing memo
            // file is no failure: readMemo() then gives an empty memo.
            if (!fault)
                return false;
            foreign::appendHex(out, memo);
            return true;
        }
        case FieldType::Numeric:
        case FieldType::Float:
            convert::appendNumberText(out, bytes, fmt.decimalPoint);
            return true;
        case FieldType::Date:
            convert::appendDateText(out, bytes, fmt);
            return true;
        case FieldType::Logical:
            convert::appendLogicalText(out, bytes);
            return true;
        case FieldType::Memo: {
            std::string memo;
            fault = readMemo(bytes, memo, f.name);
            if (!fault)
                return false;
            codePage->decodeAppend(out, memo);
            return true;
        }
        default:
            return true;
    }
}

Status Table::Impl::checkRecordLength(std::string_view record) const {
    // The callers cut fields out by offset and width without further checks, and substr() throws
    // when the offset lies past the end of a short record.
    if (record.size() == header.recordLength)
        return Status::OK();
    return Status::invalidArgument(path + ": a record of " + std::to_string(record.size()) +
                                   " bytes, not " + std::to_string(header.recordLength));
}

Status Table::appendText(std::string& out, std::string_view record, int field,
                         const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    Status st = d_->checkRecordLength(record);
    // The result can be dropped because st serves as the fault: it stays OK when the field was
    // read and holds the reason when a memo was not.
    if (st)
        (void)d_->appendFieldText(out, record, fs[static_cast<std::size_t>(field)], fmt, st);
    return st;
}

Status Table::appendRecordText(std::string& out, std::string_view record, char separator,
                               const TextFormat& fmt, std::size_t* starts,
                               std::vector<std::pair<std::size_t, Status>>* damaged) const {
    Status st = d_->checkRecordLength(record);
    if (!st)
        return st;
    const Field* f = d_->header.fields.data();
    const std::size_t n = d_->header.fields.size();
    // starts must have room for one entry per field. The values "AB", "" and "7" appended to an
    // empty out with a tab between them give starts 0, 3 and 4. Separators inside a value are not
    // escaped, so the starts tell where a value begins.
    for (std::size_t k = 0; k < n; ++k) {
        if (k)
            out.push_back(separator);
        starts[k] = out.size();
        if (d_->appendFieldText(out, record, f[k], fmt, st))
            continue;
        // Damage in one field is passed over when the caller gave a list for it. Other failures,
        // and damage without a list, end the record: out keeps the fields before it, and later
        // starts are not set.
        if (!damaged || st.code() != Status::Code::Corruption)
            break;
        // Drops whatever the field had added, so it reads as empty and the fields after it keep
        // their places.
        out.resize(starts[k]);
        damaged->emplace_back(k, st);
        // Without this reset, damage in the last field would be returned as the failure of the
        // whole record.
        st = Status::OK();
    }
    return st;
}

Result<std::string> Table::text(std::string_view record, int field, const TextFormat& fmt) const {
    std::string out;
    if (auto st = appendText(out, record, field, fmt); !st)
        return st;
    return out;
}

Status Table::checkField(std::string_view record, int field) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size() ||
        record.size() != d_->header.recordLength)
        return Status::invalidArgument(d_->path + ": no such field or record");
    const Field& f = fs[static_cast<std::size_t>(field)];
    if (f.nullBit >= 0 && d_->isNull(record, f))
        return Status::OK();
    if (f.type == FieldType::Character || f.type == FieldType::Varchar) {
        const std::string_view bytes = f.type == FieldType::Varchar
                                           ? d_->varBytes(record, f)
                                           : record.substr(f.offset, f.width);
        // Looks at the raw length byte because varBytes() has already cut it to fit. That byte
        // takes one of the field's own bytes, so a width of 10 holds at most 9, and 10 or more is
        // damage.
        if (f.lengthBit >= 0 && d_->bitSet(record, f.lengthBit) &&
            static_cast<unsigned char>(record[f.offset + f.width - 1]) >= f.width)
            return Status::corruption(
                f.name + ": its length byte says " +
                std::to_string(static_cast<unsigned char>(record[f.offset + f.width - 1])) +
                ", more than the field holds");
        if (d_->codePage->hasUndefined(bytes))
            return Status::corruption(f.name + " holds bytes that code page " +
                                      d_->codePage->name() + " does not define");
        return Status::OK();
    }
    if (foreign::isBinaryNumberType(f.type)) {
        if (auto what = foreign::fault(f.type, record.substr(f.offset, f.width)); !what.empty())
            return Status::corruption(f.name + " holds " + what);
        return Status::OK();
    }
    // Being readable is all that is asked of a binary memo: its bytes are not text, so no code
    // page applies.
    if (isBinaryMemoType(f.type)) {
        std::string memo;
        return d_->readMemo(record.substr(f.offset, f.width), memo, f.name);
    }
    // Numbers, dates, logicals and Varbinary fields pass here without a look at their bytes.
    if (f.type != FieldType::Memo)
        return Status::OK();
    std::string memo;
    bool unterminated = false;
    if (auto st = d_->readMemo(record.substr(f.offset, f.width), memo, f.name, &unterminated); !st)
        return st;
    // readMemo() succeeds on such a memo so that its text can still be shown; here it is reported
    // as damage.
    if (unterminated)
        return Status::corruption(
            d_->memoPath + ": " + f.name + ": the memo in block " +
            std::string(convert::trimBlank(record.substr(f.offset, f.width))) +
            " has no end marker (0x1A); it runs to the end of the file");
    if (d_->codePage->hasUndefined(memo))
        return Status::corruption(d_->memoPath + ": " + f.name +
                                  ": the memo holds bytes that code page " + d_->codePage->name() +
                                  " does not define");
    return Status::OK();
}

Result<std::uint32_t> Table::memoBlock(std::string_view record, int field) const {
    const auto& fs = d_->header.fields;
    // The order of the tests matters: the field number must be known to be in range before its
    // type is looked up.
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size() ||
        record.size() != d_->header.recordLength ||
        !isMemoType(fs[static_cast<std::size_t>(field)].type))
        return Status::invalidArgument(d_->path + ": no such memo field or record");
    const Field& f = fs[static_cast<std::size_t>(field)];
    return d_->memoBlock(record.substr(f.offset, f.width), f.name);
}

bool Table::textCanBeUndefined() const {
    // In these code pages a run of bytes can fail to form a character, such as a UTF-8 lead byte
    // without the bytes that must follow it.
    return d_->codePage->isUtf8() || d_->codePage->isMultiByte();
}

bool Table::memoFileIsDBase3() const {
    // The header alone is not enough: with the memo file missing, memoFd stays -1 and the answer
    // is false.
    return d_->header.memoKind == MemoKind::DBase3 && d_->memoFd >= 0;
}

Result<std::string> Table::encode(int field, std::string_view utf8, const TextFormat& fmt) const {
    const auto& fs = d_->header.fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fs.size())
        return Status::notFound(d_->path + " has no field number " + std::to_string(field));
    const Field& f = fs[static_cast<std::size_t>(field)];
    std::string bytes;
    // For a memo the result is the text as stored, of whatever length, not a reference. update()
    // compares it with the old memo and writes new blocks if it differs.
    if (f.type == FieldType::Memo) {
        if (auto st = d_->encodeMemo(f, utf8, bytes); !st)
            return st;
        return bytes;
    }
    // Exactly f.width bytes: update() puts them in place of the old ones in the record, and
    // another length would shift the fields that follow.
    bytes.resize(f.width);
    std::string scratch;
    if (auto st = d_->encodeInto(f, utf8, fmt, bytes.data(), scratch); !st)
        return st;
    return bytes;
}

}  // namespace tally::dbase
