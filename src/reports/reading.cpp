/*
 * Opens the tables that the reports read and turns amount texts into the two forms a report line
 * holds, one printed and one for CSV.
 */
#include "reports/reading.h"

#include <QFileInfo>

#include "data/amount.h"

namespace tally::reports {

Result<std::unique_ptr<dbase::Table>> openTable(const QString& folder, const QString& table) {
    auto found = dbase::Table::findTableFile(folder.toStdString(), table.toStdString());
    if (!found) {
        return Status::notFound("there is no table file " + table.toStdString() +
                                ".dbf in the data folder " + folder.toStdString());
    }
    auto opened = dbase::Table::open(*found, dbase::OpenMode::ReadOnly);
    if (!opened) {
        // A failure that already names the file passes on with its own status; else the file's
        // name goes in front and the status becomes a corruption.
        const std::string name = QFileInfo(QString::fromStdString(*found)).fileName().toStdString();
        const std::string message = opened.status().message();
        return message.find(name) == std::string::npos ? Status::corruption(name + ": " + message)
                                                       : opened.status();
    }
    return std::move(opened.value());
}

AmountCell amountCell(const QString& text, const numbers::NumberSyntax& syntax,
                      const QLocale& locale) {
    const std::optional<data::Amount> amount = data::Amount::read(text, syntax);
    // Text that does not read as an amount goes trimmed into both forms.
    if (!amount) {
        return {text.trimmed(), text.trimmed()};
    }
    return {amount->toString(locale, 2), amount->toPlainString(csvDecimalPoint(locale), 2)};
}

QChar csvDecimalPoint(const QLocale& locale) {
    // Any separator other than a comma, such as the Arabic one, comes out as a point.
    return locale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(',') : QLatin1Char('.');
}

}  // namespace tally::reports
