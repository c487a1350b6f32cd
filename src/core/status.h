// Status and Result: the outcome of an operation, as a value.
//
// Errors are values, not exceptions: every engine call returns a Status (or a Result<T>).
// Messages name the file, the field and the reason, e.g. "PHONE holds 24 characters; the
// entry has 26". Where the layer that talks to the user needs more than the message to say
// the cause in plain words and what to do (the field, its limit, the kind of fault), the
// Status carries it as data, a Fault, so that no layer reads the English message text.
//
// Contract: Status::OK() makes a success, ok() asks for one (LevelDB's convention). C++ lets
// a static function be called through an instance, so `if (!s.OK())` would compile and never
// be true: clang-tidy's readability-static-accessed-through-instance, which the code_tidy
// test runs over src/ and tools/, refuses that call.
// Both types are [[nodiscard]]: dropping one is a compile error under warnings-as-errors,
// and a deliberate drop says so with a cast to void.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally {

// What a failure is about, beyond its code: filled in where the failure is found, read by
// the layer that explains it to the user. Each kind uses the members named beside it; the
// others stay at their defaults. `file` is set wherever the failure concerns a file.
struct Fault {
    enum class Kind {
        None,             // nothing finer than the code (file may still be set)
        TooLong,          // field, entry, limit, actual; inBytes for multi-byte code pages
        NotANumber,       // field, entry, limit (width), decimals
        TooManyDecimals,  // field, entry, decimals (0: whole numbers), actual
        NumberTooWide,    // field, entry, limit (width), decimals, actual
        NotADate,         // field, entry
        NoSuchDate,       // field, entry
        NotLogical,       // field, entry
        UnstorableText,   // field, entry (the character), codePage
        MisreadText,      // field, entry (the character), codePage (as other programs read
                          // the table: a language driver byte that GDAL reads as ISO-8859-1)
        Locked,           // file, record (0: the lock that guards appending)
        ChangedByOther,   // file, record, values (field and value now stored)
        DeletedByOther,   // file, record
        NoFolder,         // file (the folder)
        NoTable,          // file (the table file looked for)
        NoField,          // file, field (the names, comma-separated), actual (how many)
        ReadOnlyFormat,   // file, entry (what kind of table: "a Visual FoxPro table ...")
        System,           // file, access, sysError (an errno value)
    };
    // What the program was doing with the file when the system refused.
    enum class Access { Open, Read, Write, Lock };

    Kind kind = Kind::None;
    std::string file;
    std::string field;
    std::string entry;
    int limit = 0;
    int actual = 0;
    int decimals = 0;
    bool inBytes = false;
    std::uint32_t record = 0;
    Access access = Access::Read;
    int sysError = 0;
    std::string codePage;
    std::vector<std::pair<std::string, std::string>> values;
};

class [[nodiscard]] Status {
public:
    enum class Code {
        Ok = 0,
        NotFound,         // a file, table or field that is not there
        Corruption,       // a file whose bytes are not what the format says
        NotSupported,     // a valid file of a kind this program does not handle
        InvalidArgument,  // an entry that does not fit
        IOError,          // the system refused a read, write, lock or sync
        Conflict,         // another user changed the record first
        NoRecord,         // no current record, or a position that cannot be read
        Internal,         // a fault of the program itself, not of a file or an entry
    };

    Status() = default;
    static Status OK() { return {}; }
    static Status notFound(std::string msg) { return {Code::NotFound, std::move(msg)}; }
    static Status corruption(std::string msg) { return {Code::Corruption, std::move(msg)}; }
    static Status notSupported(std::string msg) { return {Code::NotSupported, std::move(msg)}; }
    static Status invalidArgument(std::string msg) {
        return {Code::InvalidArgument, std::move(msg)};
    }
    static Status ioError(std::string msg) { return {Code::IOError, std::move(msg)}; }
    static Status conflict(std::string msg) { return {Code::Conflict, std::move(msg)}; }
    static Status noRecord(std::string msg) { return {Code::NoRecord, std::move(msg)}; }
    static Status internal(std::string msg) { return {Code::Internal, std::move(msg)}; }

    bool ok() const { return code_ == Code::Ok; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }

    // What the failure is about, or nullptr when nothing finer than the code is known.
    const Fault* fault() const { return fault_.get(); }
    // The same failure carrying `fault`. A success is returned as it is.
    Status withFault(Fault fault) const {
        if (ok()) {
            return *this;
        }
        Status s = *this;
        s.fault_ = std::make_shared<const Fault>(std::move(fault));
        return s;
    }
    // The same failure with the file it concerns: set into its fault (one is made) unless
    // the fault names a file already.
    Status withFile(const std::string& file) const {
        if (ok() || file.empty() || (fault_ && !fault_->file.empty())) {
            return *this;
        }
        Fault f = fault_ ? *fault_ : Fault{};
        f.file = file;
        return withFault(std::move(f));
    }

    // The same failure with "context: " in front of its message, e.g. the file it happened
    // in. A success, or a message that already begins with the context, is returned as it is.
    // The fault is kept.
    Status withContext(std::string_view context) const {
        if (ok() || context.empty() || std::string_view(message_).starts_with(context)) {
            return *this;
        }
        std::string msg;
        msg.reserve(context.size() + 2 + message_.size());
        msg.append(context).append(": ").append(message_);
        Status s{code_, std::move(msg)};
        s.fault_ = fault_;
        return s;
    }

private:
    Status(Code code, std::string msg) : code_(code), message_(std::move(msg)) {}
    Code code_ = Code::Ok;
    std::string message_;
    std::shared_ptr<const Fault> fault_;  // shared: copying a Status stays cheap
};

// A value or the Status that explains why there is none: exactly one of the two. ok() is
// true with a value, and status() is then OK; without one, status() is the failure.
//
// Made from a Status, that Status is a failure: Status::OK() would make a Result with neither
// a value nor a failure, so it is a programming error, which asserts in a debug build and
// becomes an Internal failure in a release build (the caller then reports a failure rather
// than reading a value that is not there). Reading the value of a failure (value(), *, ->)
// is a programming error too, and asserts.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit by design
    Result(Status status) : status_(std::move(status)) {  // NOLINT: implicit by design
        assert(!status_.ok() && "a Result is made from a failure, never from Status::OK()");
        if (status_.ok()) {
            status_ = Status::internal(
                "internal error: a result was made from a success, "
                "without a value");
        }
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return status_; }
    T& value() & { return checked(); }
    const T& value() const& { return checked(); }
    T&& value() && { return std::move(checked()); }
    T* operator->() { return &checked(); }
    const T* operator->() const { return &checked(); }
    T& operator*() { return checked(); }
    const T& operator*() const { return checked(); }

private:
    T& checked() {
        assert(ok() && "the value of a failed Result is read");
        return *value_;
    }
    const T& checked() const {
        assert(ok() && "the value of a failed Result is read");
        return *value_;
    }

    std::optional<T> value_;
    Status status_;
};

}  // namespace tally
