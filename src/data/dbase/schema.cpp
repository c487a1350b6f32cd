/*
 * Holds the fixed field layouts of the data folder's tables and creates whichever of them a folder
 * lacks. initDataFolder() first makes the folder path, then confirms that it is a folder, and only
 * then goes through the layouts, looking for each table's file and creating it if none is found.
 * What happened to each table is recorded in a DataFolderInit, whose methods later condense it
 * into one status or a list of new files. The layouts are built once and shared by all callers.
 */
#include "data/dbase/schema.h"

#include <sys/stat.h>

#include <cerrno>

#include "data/dbase/io.h"

namespace tally::dbase {

namespace {

// The width is narrowed to one byte, so it must stay at 255 or less.
FieldSpec c(const char* name, int width) {
    return {name, FieldType::Character, static_cast<std::uint8_t>(width), 0};
}

// In a dBASE numeric field the width counts the sign and the point as well, so 12 with 2 decimals
// holds up to 999999999.99, or down to -99999999.99.
FieldSpec money(const char* name) {
    return {name, FieldType::Numeric, 12, 2};
}

// The order of the tables is the order in which they are created and reported. dBASE allows ten
// characters for a field name, so longer names must be cut to fit. A change here reaches only
// tables created afterwards, as existing files are left alone.
std::vector<TableSchema> build() {
    return {
        {"Vendors",
         {c("NAME", 20), c("ADDRESS", 20), c("CITY", 20), c("STATE", 20), c("ZIP", 20),
          c("PHONE", 24)}},
        {"Invent",
         {c("ITEM", 20), c("SERIAL_NUM", 20), c("VALUE", 20), c("DATE_PURCH", 20), c("VENDOR", 20),
          c("RECIEPT_NU", 20)}},
        {"Employee",
         {c("NAME", 20), c("SOCIAL_SEC", 20), c("POSITION", 20), c("ADDRESS", 20), c("CITY", 20),
          c("STATE", 20), c("ZIP", 20), c("SENIORITY_", 20), c("PHONE", 20)}},
        {"Customer",
         {c("NAME", 20), c("ADDRESS", 20), c("CITY", 20), c("STATE", 20), c("ZIP", 20),
          c("PHONE", 20), c("FAX", 20)}},
        {"contacts",
         {c("NAME", 20), c("ADDRESS", 20), c("CITY", 20), c("STATE", 20), c("ZIP", 10),
          c("PHONE", 20)}},
        {"Prospect",
         {c("NAME_", 20), c("ADDRESS", 20), c("CITY", 20), c("STATE", 20), c("ZIP", 20),
          c("PRODUCT", 20)}},
        {"Appoint", {c("NAME", 20), c("COMPANY", 20), c("DATE", 20), c("TIME", 20)}},
        {"Sales", {c("PRODUCT", 20), c("UNITS", 20), c("DATE", 20), c("TOTAL", 20)}},
        {"Income", {c("AMOUNT", 20), c("FROM", 30), c("FOR", 24), c("DATE", 20), c("NOTES", 74)}},
        {"Zeft", {c("AMOUNT", 20), c("TO", 25), c("FOR", 32), c("DATE", 20), c("NOTES", 77)}},
        {"checking",
         {c("NUMBER", 20), c("DATE", 20), c("ACCT_#", 20), c("BANK_NAME", 20), money("BEGINNING_"),
          money("DEPOSIT"), money("WITHDRAWL"), money("ENDING_BAL")}},
        {"payroll",
         {c("NUMBER", 20), c("EMPLOYEE_N", 20), c("STARTING_D", 20), c("HOURLY_RAT", 20),
          c("HOURS_WORK", 20), c("AMOUNT_DUE", 20)}},
        {"Loan",
         {c("NUMBER", 20), c("DATE", 20), c("ACCT_#", 20), c("PAYEE", 20), money("BEGINNIG_B"),
          money("PAYMENT_AM"), money("ENDING_BAL")}},
        {"invest",
         {c("NUMBER", 20), c("SECURITY_N", 20), c("TYPE", 20), c("PRICE", 20), c("LAST_ACTIO", 20),
          c("PURCHASE_C", 20), c("TOTAL_SHAR", 20)}},
    };
}

}  // namespace

// Built on the first call, which C++ makes thread-safe, and kept until the program ends, so the
// pointers schemaFor() returns into it stay valid.
const std::vector<TableSchema>& dataFolderSchema() {
    static const std::vector<TableSchema> schema = build();
    return schema;
}

// The name must match exactly, letter case included: "vendors" gives null although "Vendors" is
// listed.
const TableSchema* schemaFor(const std::string& table) {
    for (const auto& t : dataFolderSchema())
        if (t.table == table)
            return &t;
    return nullptr;
}

Status DataFolderInit::status() const {
    if (!folder)
        return folder;
    const Status* first = nullptr;
    std::string all;
    for (const auto& t : tables) {
        if (t.outcome != TableInit::Outcome::Failed)
            continue;
        if (first == nullptr)
            first = &t.failure;
        else
            all += '\n';
        all += t.failure.message();
    }
    if (first == nullptr)
        return Status::OK();
    // The combined message needs a new Status, made with the first failure's code. If an I/O error
    // comes before a not-found, the result is an I/O error with both messages; codes other than
    // these two come out as invalidArgument.
    switch (first->code()) {
        case Status::Code::IOError:
            return Status::ioError(all);
        case Status::Code::NotFound:
            return Status::notFound(all);
        default:
            return Status::invalidArgument(all);
    }
}

std::vector<std::string> DataFolderInit::created() const {
    std::vector<std::string> out;
    for (const auto& t : tables)
        if (t.outcome == TableInit::Outcome::Created)
            out.push_back(t.path);
    return out;
}

namespace {

// Makes `folder` and each folder above it that is missing, each one made synced into the
// folder that holds it (or the tables could vanish with the power). A link on the way whose
// target is missing has its target made: a user who creates the data folder all the same
// where ~/Tally links into a share that is not mounted means the folder the link names.
Status makeFolders(const std::string& folder, Env& env, int links = 0) {
    // Goes through the path one prefix at a time: "/a/b" tries "/a", then "/a/b". Starting at 1
    // keeps a leading slash from giving an empty name. An empty path makes nothing and returns OK;
    // initDataFolder() refuses it afterwards.
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        // Made without looking first, so a folder that another process creates meanwhile is simply
        // met as EEXIST.
        if (env.mkdir(part, 0777) == 0) {
            if (Status synced = io::syncFolder(env, io::dirName(part)); !synced)
                return synced;
            continue;
        }
        // Saved now, because the stat and readlink calls below may overwrite errno.
        const int err = errno;
        struct stat st {};
        std::string to;
        // mkdir finds the name taken while stat, which follows links, finds nothing: a link with a
        // missing target. The limit of 8 stops links that lead to each other from recursing
        // forever. A relative target counts from the folder holding the link.
        if (err == EEXIST && env.stat(part, &st) != 0 && errno == ENOENT && links < 8 &&
            env.readlink(part, to) == 0 && !to.empty()) {
            if (auto made =
                    makeFolders(to[0] == '/' ? to : io::dirName(part) + "/" + to, env, links + 1);
                !made)
                return made;
            continue;
        }
        // Anything that already has the name is accepted here, even a plain file; initDataFolder()
        // checks the final path.
        if (err != EEXIST)
            return io::refused(Fault::Access::Write, part, part, "cannot create the folder", err);
    }
    return Status::OK();
}

}  // namespace

DataFolderInit initDataFolder(const std::string& folder, Env& env) {
    DataFolderInit result;
    if (auto made = makeFolders(folder, env); !made) {
        result.folder = made;
        return result;
    }
    struct stat st {};
    if (folder.empty() || env.stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        result.folder = Status::invalidArgument(folder + " is not a folder");
        return result;
    }
    for (const auto& schema : dataFolderSchema()) {
        TableInit t;
        t.table = schema.table;
        if (auto found = Table::findTableFile(folder, schema.table, env)) {
            t.path = *found;
            t.outcome = TableInit::Outcome::Existed;
        } else {
            t.path = folder + "/" + schema.table + ".dbf";
            t.failure = Table::create(t.path, schema.fields, env);
            // A Status tests true when it is OK, so an OK in failure means the table was created.
            t.outcome = t.failure ? TableInit::Outcome::Created : TableInit::Outcome::Failed;
        }
        result.tables.push_back(std::move(t));
    }
    return result;
}

}  // namespace tally::dbase
