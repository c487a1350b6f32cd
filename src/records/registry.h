// Makes the ten record editors known to the forms registry by their form names, so that
// the main window's launch commands open them with Forms::instance().show(name).
#pragma once

namespace tally::records {

void registerRecordEditors();

}  // namespace tally::records
