// The application's printer, as the forms use it: print one item, then end the document.
#pragma once

#include <QString>

namespace tally::forms {

class Printer {
public:
    static Printer& instance();

    // Adds the text at the current position, followed by a line end.
    void print(const QString& text);
    // Lays out what was printed since the last endDoc and sends it to Platform::printer().
    // Returns false with a reason when the printer cannot take the document, and when a print
    // to a PDF file could not be written whole (then a file that was there stays as it was).
    bool endDoc(QString* error = nullptr);
    // What has been printed since the last endDoc.
    const QString& pending() const { return pending_; }

private:
    QString pending_;
};

}  // namespace tally::forms
