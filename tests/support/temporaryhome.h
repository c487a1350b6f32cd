// A temporary HOME holding an empty "Tally" data folder, for the life of the object, so that
// forms::dataFolder() finds the tables a test makes. The old HOME comes back when it goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tally::testsupport {

class TemporaryHome {
public:
    TemporaryHome() : hadHome_(qEnvironmentVariableIsSet("HOME")), oldHome_(qgetenv("HOME")) {
        ok_ = dir_.isValid() && QDir(dir_.path()).mkpath(QStringLiteral("Tally"));
        if (ok_) {
            qputenv("HOME", QFile::encodeName(dir_.path()));
        }
    }
    ~TemporaryHome() {
        if (hadHome_) {
            qputenv("HOME", oldHome_);
        } else {
            qunsetenv("HOME");
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool isValid() const { return ok_; }
    QString home() const { return dir_.path(); }
    QString dataFolder() const { return QDir(dir_.path()).filePath(QStringLiteral("Tally")); }

private:
    QTemporaryDir dir_;
    bool hadHome_;
    QByteArray oldHome_;
    bool ok_ = false;
};

}  // namespace tally::testsupport
