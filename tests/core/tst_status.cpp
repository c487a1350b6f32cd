// Result<T> holds exactly one of a value and a failure.
#include <QTest>
#include <string>

#include "core/status.h"

using tally::Result;
using tally::Status;
using Code = tally::Status::Code;

class TestStatus : public QObject {
    Q_OBJECT

private slots:
    void resultHoldsAValueOrAFailure() {
        const Result<std::string> value = std::string("42");
        QVERIFY(value.ok());
        QVERIFY(value.status().ok());
        QCOMPARE(*value, std::string("42"));

        const Result<std::string> failure = Status::notFound("x.dbf does not exist");
        QVERIFY(!failure.ok());
        QCOMPARE(failure.status().code(), Code::NotFound);
        QCOMPARE(failure.status().message(), std::string("x.dbf does not exist"));
    }

    // A Result made from a success would hold neither: a debug build asserts, a release build
    // makes it an Internal failure, so that a caller reports it instead of reading a value.
    void resultFromASuccessIsAFailure() {
#ifndef NDEBUG
        QSKIP("a debug build asserts here instead");
#else
        const Result<int> r = Status::OK();
        QVERIFY(!r.ok());
        QVERIFY(!r.status().ok());
        QCOMPARE(r.status().code(), Code::Internal);
#endif
    }
};

QTEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
