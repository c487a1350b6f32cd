// A program of the build run under ptrace, so that a test can hold it just before a system
// call it names (the second write to the table, the link of a copy, a sync) and kill it
// there. The moment of the kill is then an event the test saw, never a time it hoped for:
// a kill at a syscall-entry stop lands before that call is made, whatever the machine's load.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QString>
#include <QStringList>

namespace tally::testsupport {

// A system call the traced program is about to make.
struct SystemCall {
    pid_t pid = 0;
    long number = -1;  // SYS_pwrite64, SYS_fdatasync, ...
    std::array<std::uint64_t, 6> args{};

    // The file that the descriptor in argument `k` stands for ("" when it stands for none).
    QString fileOf(int k) const {
        return QFile::symLinkTarget(
            QString("/proc/%1/fd/%2").arg(pid).arg(static_cast<long long>(args[k])));
    }
    bool is(long n) const { return number == n; }
    bool isSync() const { return number == SYS_fsync || number == SYS_fdatasync; }
    // A call that writes to, cuts or syncs the file its first argument stands for.
    bool changesFile() const {
        return is(SYS_write) || is(SYS_pwrite64) || is(SYS_writev) || is(SYS_pwritev) ||
               is(SYS_pwritev2) || is(SYS_ftruncate) || isSync();
    }
};

class TracedProgram {
public:
    TracedProgram() = default;
    TracedProgram(const TracedProgram&) = delete;
    TracedProgram& operator=(const TracedProgram&) = delete;
    ~TracedProgram() { kill(); }

    enum class Errors { ToTest, ToOutput };

    // Starts `program` with `args` (standard input on /dev/null, standard output into
    // `output` or else /dev/null, standard error the test's or with the output), held before
    // its first instruction; false, with error(), when it cannot.
    bool start(const QString& program, const QStringList& args, const QString& output = {},
               Errors errors = Errors::ToTest) {
        std::vector<std::string> owned{program.toStdString()};
        for (const QString& a : args)
            owned.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& s : owned)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string out = output.isEmpty() ? "/dev/null" : output.toStdString();
        pid_ = ::fork();
        if (pid_ < 0)
            return failed("fork", errno);
        if (pid_ == 0) {  // only calls that are safe between fork and exec
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            if (errors == Errors::ToOutput)
                ::dup2(1, 2);
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (::waitpid(pid_, &status, __WALL) != pid_ || !WIFSTOPPED(status)) {
            const int err = errno;
            pid_ = -1;
            return failed("the program did not stop at its start (is ptrace allowed here?)", err);
        }
        // The program dies with the test, and its exec and system calls stop it distinctly.
        if (::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
                     PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
            return failed("ptrace(PTRACE_SETOPTIONS)", errno);
        return true;
    }

    // Lets the program run until it is about to make a system call for which `stop` is true
    // and holds it there. False, with error(), when it ended first or `timeoutMs` passed.
    // Only the program's first thread is traced: the calls of threads it starts go unseen.
    bool runUntil(const std::function<bool(const SystemCall&)>& stop, int timeoutMs = 120000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int signal = 0;
        for (;;) {
            if (pid_ <= 0)
                return failed("the program is not running");
            if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0)
                return failed("ptrace(PTRACE_SYSCALL)", errno);
            signal = 0;
            int status = 0;
            if (!waitForStop(status, deadline))
                return false;
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                pid_ = -1;
                return failed(WIFEXITED(status)
                                  ? QString("the program ended (exit status %1) before the call")
                                        .arg(WEXITSTATUS(status))
                                  : QString("the program died of signal %1 before the call")
                                        .arg(WTERMSIG(status)));
            }
            const int sig = WSTOPSIG(status);
            if (sig == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info info{};
                if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0)
                    return failed("ptrace(PTRACE_GET_SYSCALL_INFO)", errno);
                if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
                    continue;
                SystemCall call;
                call.pid = pid_;
                call.number = static_cast<long>(info.entry.nr);
                for (std::size_t k = 0; k < call.args.size(); ++k)
                    call.args[k] = info.entry.args[k];
                if (stop(call))
                    return true;
            } else if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
                signal = sig;  // a signal of its own: delivered as without the tracer
            }
        }
    }

    // Kills the program where it is held (the call it was about to make is never made) and
    // waits for its end.
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, __WALL) == pid_ && !WIFEXITED(status) &&
               !WIFSIGNALED(status)) {
        }
        pid_ = -1;
    }

    // Lets the held program go on untraced, as it would have run.
    bool resume() {
        if (pid_ <= 0)
            return failed("the program is not running");
        if (::ptrace(PTRACE_DETACH, pid_, nullptr, 0) != 0)
            return failed("ptrace(PTRACE_DETACH)", errno);
        return true;
    }

    // Waits up to `timeoutMs` for the resumed program to end: its exit status, or 128 plus
    // the signal that ended it; -1, with error(), when it did not end (it is killed then).
    int finish(int timeoutMs = 120000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            if (pid_ <= 0) {
                failed("the program is not running");
                return -1;
            }
            const pid_t r = ::waitpid(pid_, &status, __WALL | WNOHANG);
            if (r == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (r < 0 && errno != EINTR) {
                failed("waitpid", errno);
                return -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                kill();
                failed("the program did not end within the time allowed");
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QString error() const { return error_; }

private:
    pid_t pid_ = -1;
    QString error_;

    // Keeps `what` (with the system's reason `err`, when given) for error().
    bool failed(const QString& what, int err = 0) {
        error_ = what + (err ? QString(": ") + std::strerror(err) : QString());
        return false;
    }

    // A stop or the end of the program; false when the deadline passed first (the program
    // is killed then, so that no test hangs on it).
    bool waitForStop(int& status, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, __WALL | WNOHANG);
            if (r == pid_)
                return true;
            if (r < 0 && errno != EINTR)
                return failed("waitpid", errno);
            if (std::chrono::steady_clock::now() >= deadline) {
                kill();
                return failed("the program made no such call within the time allowed");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};

}  // namespace tally::testsupport
