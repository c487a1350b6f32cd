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

}  // namespace tally::testsupport
