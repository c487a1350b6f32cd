// Running a program of the build as a user would from a shell: its exit status and what it
// wrote to standard output and standard error.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tally::testsupport {

struct ProgramRun {
    int code = -1;  // the exit status; -1 when it did not start, crashed or did not end
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `input` on its standard input, waiting up to `timeoutMs`.
inline ProgramRun runProgram(
    const QString& program, const QStringList& args, const QByteArray& input = {},
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    int timeoutMs = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The same run with its output read as UTF-8 text.
struct TextRun {
    int code = -1;
    QString out;
    QString err;
};

inline TextRun runProgramText(
    const QString& program, const QStringList& args, const QByteArray& input = {},
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    const ProgramRun r = runProgram(program, args, input, env);
    return {r.code, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// Whether a shell script may run in a user and mount namespace of its own (util-linux's
// unshare -rm), and such a run: there it may mount a tmpfs, without privileges.
inline bool ownNamespaceAvailable() {
    return QProcess::execute(QStringLiteral("unshare"),
                             {QStringLiteral("-rm"), QStringLiteral("true")}) == 0;
}
inline TextRun runInOwnNamespace(const QString& script) {
    return runProgramText(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"),
                                                      QStringLiteral("-c"), script});
}

}  // namespace tally::testsupport
