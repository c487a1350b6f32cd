// The ten record editor designs as data: one generic RecordEditor builds any of them.
//
// Everything that sets one editor apart from another lives here: window place, label and
// button places and captions (exact, odd ones included), which control name carries which
// role, notes pane and picture, the data control's top, the Add/Delete variant and the order
// in which Close hands back to the main window. The table and its fields come from the data
// catalogue (data/catalogue.h); a design names only its form.
#pragma once

#include <QList>
#include <QString>
#include <utility>
#include <vector>

#include "forms/navigation.h"
#include "forms/twips.h"

namespace tally::records {

// What a button does when clicked; the control name does not decide it (on frmcontacts
// `cmdClose` closes and `Command1` prints, on the other nine the other way round).
enum class ButtonRole { Add, Delete, OpenText, SaveText, PrintText, Close, Calculator };

// The five buttons of the row between the fields and the notes pane.
inline bool isRowButton(ButtonRole role) {
    return role != ButtonRole::Close && role != ButtonRole::Calculator;
}

// Guarded: every failure of Add/Delete is dropped and the form's pointer is reset at the
// end. Plain: a failure stops the command and is reported; see RecordEditor.
enum class CommandVariant { Guarded, Plain };

using forms::TwipsRect;

struct LabelDesign {
    QString name;     // `Label1` or `Label2`
    QString caption;  // the title label's caption; empty for the key label (bound)
    TwipsRect place;
    QString face;
    double points = 0;
    int alignment = 2;  // 0 left, 1 right, 2 centred
    bool autoSize = false;
};

struct ButtonDesign {
    ButtonRole role;
    QString name;
    QString caption;
    TwipsRect place;
    // Calculator buttons: the calculator form it shows (`Form4` .. `Form9`), and whether the
    // editor shows the hourglass while it does.
    QString calculator = {};
    bool hourglass = false;
};

struct EditorDesign {
    QString form;
    TwipsRect window;  // screen twips
    LabelDesign title;
    LabelDesign key;  // bound to the first field of the table
    // Text box tops when they depart from 40 + 320 i (frmVendors); empty otherwise.
    QList<int> textTops;
    // Label tops that depart from 60 + 320 i: (index, top).
    std::vector<std::pair<int, int>> labelTops;
    // Text box widths that depart from 3375: (index, width).
    std::vector<std::pair<int, int>> textWidths;
    // The five-button row, the Close button and, on frmIncome/frmExpenses, the calculator
    // buttons, in the form's own order.
    QList<ButtonDesign> buttons;
    TwipsRect notes;          // RichTextBox1
    double notesPoints = 12;  // MS Sans Serif
    int templateHalfPoints = 24;
    TwipsRect picture;
    QString pictureFile;  // resource under :/pictures/
    int data1Top = 0;     // Data1: x 0, the form's width, 300 high
    CommandVariant variant = CommandVariant::Guarded;
    forms::ReturnOrder closeOrder = forms::ReturnOrder::ShowMainFirst;
};

// The field column rule of every editor.
inline constexpr int kTextLeft = 2040;
inline constexpr int kTextWidth = 3375;
inline constexpr int kTextHeight = 285;
inline constexpr int kLabelLeft = 120;
inline constexpr int kLabelWidth = 1815;
inline constexpr int kLabelHeight = 255;
inline constexpr int kRowPitch = 320;
inline constexpr int kData1Height = 300;

// The green of the title and key labels.
inline constexpr int kLabelGreen[3] = {0, 128, 0};

// All ten, in the order of the main window's toolbar.
const QList<EditorDesign>& editorDesigns();

// Where text box / label i of a design lies (twips, relative to the form).
TwipsRect textBoxPlace(const EditorDesign& design, int index);
TwipsRect labelPlace(const EditorDesign& design, int index);

}  // namespace tally::records
