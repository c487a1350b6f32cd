// Status and Result: the outcome of an operation, as a value.
//
// Errors are values, not exceptions: every engine call returns a Status (or a Result<T>),
// and the layer that talks to the user shows status.message(). Messages name the file, the
// field and the reason, e.g. "PHONE holds 24 characters; the entry has 26".
//
// Contract: Status::OK() makes a success, ok() asks for one (LevelDB's convention). C++ lets
// a static function be called through an instance, so `if (!s.OK())` would compile and never
// be true: clang-tidy's readability-static-accessed-through-instance, which the code_tidy
// test runs over src/ and tools/, refuses that call.
// Both types are [[nodiscard]]: dropping one is a compile error under warnings-as-errors,
// and a deliberate drop says so with a cast to void.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

class [[nodiscard]] Status {
public:
    enum class Code {
        kOk = 0,
        kNotFound,         // a file, table or field that is not there
        kCorruption,       // a file whose bytes are not what the format says
        kNotSupported,     // a valid file of a kind this program does not handle
        kInvalidArgument,  // an entry that does not fit
        kIOError,          // the system refused a read, write, lock or sync
        kConflict,         // another user changed the record first
        kNoRecord,         // no current record, or a position that cannot be read
    };

    Status() = default;
    static Status OK() { return {}; }
    static Status notFound(std::string msg) { return {Code::kNotFound, std::move(msg)}; }
    static Status corruption(std::string msg) { return {Code::kCorruption, std::move(msg)}; }
    static Status notSupported(std::string msg) { return {Code::kNotSupported, std::move(msg)}; }
    static Status invalidArgument(std::string msg) {
        return {Code::kInvalidArgument, std::move(msg)};
    }
    static Status ioError(std::string msg) { return {Code::kIOError, std::move(msg)}; }
    static Status conflict(std::string msg) { return {Code::kConflict, std::move(msg)}; }
    static Status noRecord(std::string msg) { return {Code::kNoRecord, std::move(msg)}; }

    bool ok() const { return code_ == Code::kOk; }
    explicit operator bool() const { return ok(); }
    Code code() const { return code_; }
    const std::string& message() const { return message_; }

    // The same failure with "context: " in front of its message, e.g. the file it happened
    // in. A success, or a message that already begins with the context, is returned as it is.
    Status withContext(std::string_view context) const {
        if (ok() || context.empty() || std::string_view(message_).starts_with(context)) {
            return *this;
        }
        std::string msg;
        msg.reserve(context.size() + 2 + message_.size());
        msg.append(context).append(": ").append(message_);
        return {code_, std::move(msg)};
    }

private:
    Status(Code code, std::string msg) : code_(code), message_(std::move(msg)) {}
    Code code_ = Code::kOk;
    std::string message_;
};

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
    Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status& status() const { return status_; }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace tally
