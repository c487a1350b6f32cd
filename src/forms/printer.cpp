#include "forms/printer.h"

#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include "forms/platform.h"

namespace tally::forms {

Printer& Printer::instance() {
    static Printer printer;
    return printer;
}

void Printer::print(const QString& text) {
    pending_ += text;
    pending_ += QLatin1Char('\n');
}

bool Printer::endDoc(QString* error) {
    QPrinter& device = Platform::instance().printer();
    QTextDocument doc;
    doc.setPlainText(pending_);
    pending_.clear();
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error != nullptr) {
            *error = device.outputFileName().isEmpty()
                         ? QStringLiteral("The printer \"%1\" cannot be used.")
                               .arg(device.printerName())
                         : QStringLiteral("Cannot write \"%1\".").arg(device.outputFileName());
        }
        return false;
    }
    painter.end();
    doc.print(&device);
    return true;
}

}  // namespace tally::forms
