// tallydb import: CSV rows appended to a table, all or none.
#include <cstdio>
#include <set>

#include "commands.h"
#include "csv.h"
#include "csvstyle.h"
#include "data/dbase/convert.h"
#include "importreader.h"

namespace tally::tallydb {

namespace {

using namespace tally::dbase;

// An import under way: its input, the table and the batch the rows go into.
class Import {
public:
    Import(tools::TextInput& input, tools::CsvReader& reader, Table& table, std::string csvName)
        : input_(input), reader_(reader), table_(table), csvName_(std::move(csvName)) {}

    // The table's field for each column the header row names; "" or the fault.
    std::string readHeader(std::vector<int>& columnField);
    // The batch the rows go into; "" or the fault.
    std::string begin();
    // Checks and appends the rows, then counts them all or none: the exit status.
    int run(const std::vector<int>& columnField, const TextFormat& fmt);

private:
    // One row from the reader: added to the batch, or its faults reported. False when the
    // import cannot go on (`rc_` says how it ended).
    bool take(const ImportRow& r, const std::vector<int>& columnField, const TextFormat& fmt);
    void report(const std::string& what);
    int finish();
    std::string readerFault() const;
    std::string nothingAppended() const { return "; nothing was appended to " + table_.path(); }

    tools::TextInput& input_;
    tools::CsvReader& reader_;
    Table& table_;
    std::string csvName_;
    std::unique_ptr<Table::Batch> batch_;
    int faults_ = 0;
    int rc_ = 0;
};

std::string Import::readerFault() const {
    const std::string& e =
        !input_.error().empty()
            ? "line " + std::to_string(reader_.currentLine()) + ": " + input_.error()
            : reader_.error();
    return csvName_ + ": " + e;
}

std::string Import::readHeader(std::vector<int>& columnField) {
    std::vector<std::string> row;
    if (!reader_.next(row)) {
        if (!reader_.error().empty() || !input_.error().empty())
            return readerFault();
        return csvName_ + ": no header row";
    }
    std::set<int> seen;
    for (const auto& name : row) {
        const int f = table_.fieldIndex(name);
        if (f < 0)
            return csvName_ + ": line 1: " + table_.path() + " has no field " +
                   convert::quoted(name);
        if (!seen.insert(f).second)
            return csvName_ + ": line 1: field " + name + " is named twice";
        columnField.push_back(f);
    }
    return {};
}

std::string Import::begin() {
    auto batch = table_.beginAppend();
    if (!batch)
        return batch.status().message() + nothingAppended();
    batch_ = std::move(*batch);
    auto uncounted = batch_->uncountedRecords();
    if (!uncounted)
        return uncounted.status().message();
    if (*uncounted > 0)
        return table_.path() + ": the header counts " + std::to_string(table_.headerRecordCount()) +
               " records, but " + std::to_string(*uncounted) +
               " more whole records follow them (as an import stopped while it counted them, or "
               "a program that counts late, leaves them); nothing was appended. Check the "
               "table first: tallydb check " +
               table_.path() + " --repair";
    return {};
}

void Import::report(const std::string& what) {
    if (++faults_ <= 20)
        std::fprintf(stderr, "tallydb: %s\n", what.c_str());
    if (faults_ == 1)
        (void)batch_->abandon();  // frees the lock at once; the rest is only checked
}

bool Import::take(const ImportRow& r, const std::vector<int>& columnField, const TextFormat& fmt) {
    const std::string where = csvName_ + ": line " + std::to_string(r.line);
    if (r.columns != 0) {
        report(where + ": " + std::to_string(r.columns) + " fields where the header has " +
               std::to_string(columnField.size()));
        return true;
    }
    if (r.status) {
        if (faults_ > 0)
            return true;
        if (Status st = batch_->addEncoded(r.encoded); !st) {
            rc_ = fail(st.message() + nothingAppended());
            return false;
        }
        return true;
    }
    if (r.status.code() != Status::Code::InvalidArgument) {
        rc_ = fail(r.status.message() + nothingAppended());
        return false;
    }
    // Name every refused value of the row.
    for (int f : columnField) {
        auto enc = table_.encode(f, r.values[static_cast<std::size_t>(f)], fmt);
        if (enc)
            continue;
        std::string msg = enc.status().message();
        if (msg.find("not valid text (UTF-8)") != std::string::npos)
            msg += "; if the file is in another encoding, name it: --encoding cp1252";
        report(where + ": " + msg);
    }
    return true;
}

int Import::run(const std::vector<int>& columnField, const TextFormat& fmt) {
    Progress progress("import", input_.size());
    {
        ImportReader rows(reader_, table_, columnField, fmt,
                          [&] { progress.update(input_.bytesRead()); });
        while (const ImportRow* r = rows.next())
            if (!take(*r, columnField, fmt))
                return rc_;
    }
    progress.done();
    return finish();
}

int Import::finish() {
    if (!reader_.error().empty() || !input_.error().empty()) {
        (void)batch_->abandon();
        return fail(readerFault() + nothingAppended());
    }
    if (faults_ > 0)
        return fail(std::to_string(faults_) + (faults_ == 1 ? " fault" : " faults") +
                    nothingAppended());
    const std::uint32_t n = batch_->rows();
    if (auto r = batch_->commit(); !r)
        return fail(r.status().message() + nothingAppended());
    std::printf("%u records appended to %s\n", n, table_.path().c_str());
    return 0;
}

}  // namespace

// Rows are checked and written as they come, past the counted records, and count all at
// once at the end: all or nothing, in memory that does not grow with the file.
int runImport(const Args& args) {
    CsvStyle style;
    if (auto e = csvStyle(args, style, false); !e.empty())
        return usage(e, "");
    const std::string& path = args.positional[0];
    const std::string& csvPath = args.positional[1];
    tools::TextInput input;
    if (auto e = input.open(csvPath, style.encoding); !e.empty())
        return fail(e);
    auto t = openTable(path, OpenMode::ReadWrite);
    if (!t)
        return fail(t.status());
    tools::CsvReader reader([&input] { return input.next(); }, style.separator);
    Import import(input, reader, **t, csvPath == "-" ? std::string("standard input") : csvPath);
    std::vector<int> columnField;
    if (auto e = import.readHeader(columnField); !e.empty())
        return fail(e);
    if (auto e = import.begin(); !e.empty())
        return fail(e);
    TextFormat fmt = TextFormat::iso();
    fmt.decimalPoint = style.decimal;
    return import.run(columnField, fmt);
}

}  // namespace tally::tallydb
