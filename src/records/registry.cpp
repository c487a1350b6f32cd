/*
 * Walks the editor designs and registers, for each one whose form has a catalogue table, a factory
 * that builds its RecordEditor from that design when a form is created.
 */
#include "records/registry.h"

#include <memory>

#include "data/catalogue.h"
#include "forms/form.h"
#include "records/designs.h"
#include "records/recordeditor.h"

namespace tally::records {

void registerRecordEditors() {
    for (const EditorDesign& design : editorDesigns()) {
        if (data::tableForForm(design.form) == nullptr) {
            continue;
        }
        const EditorDesign* d = &design;
        forms::Forms::instance().registerForm(design.form,
                                              [d] { return std::make_unique<RecordEditor>(*d); });
    }
}

}  // namespace tally::records
