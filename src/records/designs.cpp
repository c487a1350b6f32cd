/*
 * Holds the layouts of the ten record editors as data and answers where their text boxes and
 * labels go. build() fills one EditorDesign per form, and editorDesigns() runs it on first use and
 * hands out the same list from then on. A design lists only the text box and label places that
 * depart from the common row rule; textBoxPlace and labelPlace look there first and otherwise
 * compute the place from the control's index. Places are in twips, so a button at {120, 1980, 975,
 * 300} is 65 by 20 pixels at 96 DPI.
 */
#include "records/designs.h"

namespace tally::records {

namespace {

using R = ButtonRole;
using forms::ReturnOrder;

// The face of the labels made by the two helpers below; the contacts form names its own faces
// instead.
const QString kBroadview = QStringLiteral("Broadview");

// The last field is fixed at false here, so a title that needs true, or another face, has to be
// written out in full as the contacts form's is.
LabelDesign title(const char* name, const char* caption, TwipsRect place, double points,
                  int alignment = 2) {
    return {QString::fromLatin1(name),
            QString::fromLatin1(caption),
            place,
            kBroadview,
            points,
            alignment,
            false};
}

// Differs from a title in having no caption in the design and no choice of alignment.
LabelDesign key(const char* name, TwipsRect place, double points) {
    return {QString::fromLatin1(name), QString(), place, kBroadview, points, 2, false};
}

// Tell buttons apart by role, not by name: in nine of the forms the one named cmdClose prints and
// Command1 closes. The fields left out here keep their defaults.
ButtonDesign button(R role, const char* name, const char* caption, TwipsRect place) {
    return {role, QString::fromLatin1(name), QString::fromLatin1(caption), place};
}

// A button that shows a calculator beside the editor, with or without the hourglass.
enum class Pointer { Default, Hourglass };
ButtonDesign calculator(const char* name, const char* caption, TwipsRect place, const char* form,
                        Pointer pointer) {
    // Designated initializers must keep the order in which the struct declares its fields.
    // `calculator` holds the name of the form to show, such as Form7.
    return {.role = R::Calculator,
            .name = QString::fromLatin1(name),
            .caption = QString::fromLatin1(caption),
            .place = place,
            .calculator = QString::fromLatin1(form),
            .hourglass = pointer == Pointer::Hourglass};
}

// Each form has its own block with a fresh EditorDesign, so a departure set for one can't leak
// into the next. The list keeps the order of the blocks, from vendors to expenses.
QList<EditorDesign> build() {
    QList<EditorDesign> d;

    {
        EditorDesign e;
        e.form = QStringLiteral("frmVendors");
        e.window = {30, 1305, 9510, 5310};
        e.title = title("Label1", "Vendors", {5520, 0, 3975, 615}, 24);
        e.key = key("Label2", {5520, 3240, 3975, 975}, 14.25);
        // These tops replace the even row pitch: the steps are 315 twips except for the 330
        // between the third and fourth, which a single pitch can't give.
        e.textTops = {45, 360, 675, 1005, 1320, 1635};
        // Pairs of index and top: only the sixth label departs, to 1680, and the others follow the
        // rule.
        e.labelTops = {{5, 1680}};
        // The first five buttons stand at the same lefts in all ten forms, 1080 apart; at 975 wide
        // that leaves gaps of 105 twips, or 7 pixels at 96 DPI. A new button in that row would
        // have to fit the same grid.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1980, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete ", {1200, 1980, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1980, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1980, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1980, 975, 300}),
            button(R::Close, "Command1", "&Close", {5640, 4440, 3735, 495}),
        };
        // Starts 120 below the button row, which ends at 2280, and ends at 4935, short of
        // `data1Top`. Moving the buttons means moving this too.
        e.notes = {120, 2400, 5295, 2535};
        e.picture = {6000, 1200, 3495, 1575};
        e.pictureFile = QStringLiteral("vendors.svg");
        e.data1Top = 5010;
        // No other form uses Guarded. Employees and contacts use Plain, and the remaining seven
        // keep the default.
        e.variant = CommandVariant::Guarded;
        e.closeOrder = ReturnOrder::HideFirst;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmCustomer");
        e.window = {30, 1290, 9525, 5430};
        e.title = title("Label1", "Customers", {5640, 120, 3855, 615}, 24);
        e.key = key("Label2", {5640, 3600, 3855, 735}, 15.75);
        // The print button is set 20 twips above its neighbours, about a pixel at 96 DPI.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 2300, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 2300, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 2300, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 2300, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 2280, 975, 300}),
            button(R::Close, "Command1", "&Close", {5640, 4440, 3855, 495}),
        };
        e.notes = {120, 2640, 5295, 2295};
        e.picture = {5640, 960, 3735, 2535};
        e.pictureFile = QStringLiteral("customers.svg");
        e.data1Top = 5130;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmEmployee");
        e.window = {30, 1260, 9465, 5445};
        // The label names are the other way round from the other nine forms: here Label2 is the
        // title and Label1 the key.
        e.title = title("Label2", "Employees", {5640, 120, 3615, 615}, 21.75);
        e.key = key("Label1", {5760, 3720, 3615, 735}, 15.75);
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 2940, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 2940, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 2940, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 2940, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print", {4440, 2940, 975, 300}),
            button(R::Close, "Command1", "Close", {5760, 4560, 3615, 495}),
        };
        e.notes = {120, 3360, 5295, 1695};
        // No other form sets these two sizes. They differ in unit: 20 half points are 10 points,
        // against 9.75 for the notes.
        e.notesPoints = 9.75;
        e.templateHalfPoints = 20;
        e.picture = {5640, 840, 3735, 2775};
        e.pictureFile = QStringLiteral("employees.svg");
        e.data1Top = 5145;
        e.variant = CommandVariant::Plain;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmInvent");
        e.window = {30, 1305, 9495, 5430};
        e.title = title("Label1", "Inventory", {5640, 120, 3735, 735}, 24);
        e.key = key("Label2", {5520, 3480, 3975, 615}, 15.75);
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1980, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1980, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1980, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1980, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1980, 975, 300}),
            button(R::Close, "Command1", "&Close", {5520, 4440, 3975, 495}),
        };
        e.notes = {120, 2400, 5295, 2535};
        e.picture = {5640, 1080, 3735, 2295};
        e.pictureFile = QStringLiteral("inventory.svg");
        e.data1Top = 5130;
        // Shared with vendors, but without the Guarded variant: the close order and the variant
        // are set independently.
        e.closeOrder = ReturnOrder::HideFirst;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmcontacts");
        e.window = {45, 1260, 9525, 5430};
        // Written out in full, as is the key below, because both use faces other than the helpers'
        // and the title's last field is true.
        e.title = {QStringLiteral("Label1"),
                   QStringLiteral("Contacts"),
                   {6810, 120, 1515, 510},
                   QStringLiteral("Impact"),
                   20.25,
                   2,
                   true};
        e.key = {QStringLiteral("Label2"),
                 QString(),
                 {5760, 3720, 3495, 615},
                 QStringLiteral("Fitzgerald"),
                 14.25,
                 2,
                 false};
        // Only the fifth text box, index 4, gets this width; the others keep kTextWidth.
        e.textWidths = {{4, 1935}};
        // Here the print and close names are swapped against the other nine.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1980, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1980, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1980, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1980, 975, 300}),
            button(R::PrintText, "Command1", "&Print Text", {4440, 2040, 975, 255}),
            button(R::Close, "cmdClose", "&Close", {5640, 4440, 3735, 540}),
        };
        e.notes = {120, 2400, 5295, 2655};
        e.picture = {6000, 1200, 3135, 2415};
        e.pictureFile = QStringLiteral("contacts.svg");
        e.data1Top = 5130;
        e.variant = CommandVariant::Plain;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmProspect");
        e.window = {30, 1275, 9510, 5430};
        e.title = title("Label1", "Sales Prospects", {5520, 0, 3735, 1215}, 24);
        e.key = key("Label2", {5640, 3480, 3735, 735}, 15.75);
        // The print button hangs 60 twips below its row, 4 pixels at 96 DPI, but ends at 2340 and
        // so stays clear of the notes at 2400.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1980, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1980, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1980, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1980, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 2040, 975, 300}),
            button(R::Close, "Command1", "&Close", {5520, 4560, 3975, 495}),
        };
        e.notes = {120, 2400, 5295, 2655};
        e.picture = {5640, 1200, 3735, 2175};
        e.pictureFile = QStringLiteral("sales-leads.svg");
        e.data1Top = 5130;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmAppoint");
        e.window = {15, 1305, 9540, 5385};
        e.title = title("Label1", "Appointments", {5640, 120, 3855, 735}, 24);
        e.key = key("Label2", {5640, 3600, 3855, 615}, 15.75);
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1440, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1440, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1440, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1440, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1440, 975, 300}),
            button(R::Close, "Command1", "&Close", {5520, 4440, 3975, 495}),
        };
        // With the buttons up at 1440, the notes can start at 1800 and still end at 4935, where
        // those of vendors end.
        e.notes = {120, 1800, 5295, 3135};
        e.picture = {5640, 1080, 3855, 2295};
        e.pictureFile = QStringLiteral("appointments.svg");
        e.data1Top = 5085;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmSales");
        e.window = {60, 1275, 9495, 5430};
        // The one title that replaces the default alignment of 2.
        e.title = title("Label1", "Sales Record", {5640, 120, 3735, 615}, 24, 0);
        e.key = key("Label2", {5640, 3360, 3855, 855}, 15.75);
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1340, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1340, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&OpenText", {2280, 1340, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1320, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1320, 975, 300}),
            button(R::Close, "Command1", "&Close", {5520, 4560, 3975, 495}),
        };
        e.notes = {120, 1800, 5295, 3135};
        e.picture = {5640, 840, 3735, 2295};
        e.pictureFile = QStringLiteral("sales.svg");
        e.data1Top = 5130;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmIncome");
        e.window = {15, 1230, 9540, 5490};
        e.title = title("Label1", "Income", {5520, 120, 3855, 735}, 24);
        e.key = key("Label2", {5640, 2880, 3735, 855}, 15.75);
        // The last four share a bottom row with Close at its right end. Their widths differ but
        // the gaps are all 105: Monthly ends at 6495 and Quarterly starts at 6600. Widening one
        // means shifting those after it.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1660, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1660, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1660, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save Text", {3360, 1660, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1680, 975, 300}),
            button(R::Close, "Command1", "&Close", {8640, 4680, 855, 255}),
            calculator("Command4", "Monthly", {5520, 4680, 975, 255}, "Form7", Pointer::Hourglass),
            calculator("Command3", "Quarterly", {6600, 4680, 855, 255}, "Form8",
                       Pointer::Hourglass),
            calculator("Command2", "Yearly", {7560, 4680, 975, 255}, "Form9", Pointer::Hourglass),
        };
        e.notes = {120, 2040, 5295, 2895};
        e.picture = {5640, 1200, 3735, 1575};
        e.pictureFile = QStringLiteral("finance.svg");
        e.data1Top = 5190;
        d << e;
    }
    {
        EditorDesign e;
        e.form = QStringLiteral("frmExpenses");
        e.window = {30, 1230, 9540, 5520};
        e.title = title("Label1", "Expenses", {5640, 120, 3735, 615}, 24);
        e.key = key("Label2", {5760, 3240, 3495, 975}, 15.75);
        // The calculators' names run the other way from the income form's: Command2 is monthly
        // here and yearly there. Monthly is also the only calculator of the six without the
        // hourglass.
        e.buttons = {
            button(R::Add, "cmdAdd", "&Add", {120, 1660, 975, 300}),
            button(R::Delete, "cmdDelete", "&Delete", {1200, 1660, 975, 300}),
            button(R::OpenText, "cmdRefresh", "&Open Text", {2280, 1660, 975, 300}),
            button(R::SaveText, "cmdUpdate", "&Save", {3360, 1660, 975, 300}),
            button(R::PrintText, "cmdClose", "&Print Text", {4440, 1680, 975, 300}),
            button(R::Close, "Command1", "&Close", {8520, 4800, 975, 255}),
            calculator("Command2", "Monthly", {5520, 4800, 975, 255}, "Form4", Pointer::Default),
            calculator("Command3", "Quarterly", {6600, 4800, 855, 255}, "Form5",
                       Pointer::Hourglass),
            calculator("Command4", "Yearly", {7560, 4800, 855, 255}, "Form6", Pointer::Hourglass),
        };
        e.notes = {120, 2040, 5295, 3015};
        e.picture = {5760, 1200, 3615, 1695};
        // The income form uses this picture too, so a change to the file shows in both.
        e.pictureFile = QStringLiteral("finance.svg");
        e.data1Top = 5220;
        d << e;
    }
    return d;
}

// The value a design gives control `index` where it departs from the common rule, else the
// rule's.
int valueOrRule(const std::vector<std::pair<int, int>>& departures, int index, int rule) {
    // The first pair with the index wins, so a second entry for the same control would have no
    // effect.
    for (const auto& [i, value] : departures) {
        if (i == index) {
            return value;
        }
    }
    return rule;
}

}  // namespace

const QList<EditorDesign>& editorDesigns() {
    // Built on the first call, and once only even if threads race to it. The reference stays valid
    // until the program ends.
    static const QList<EditorDesign> designs = build();
    return designs;
}

TwipsRect textBoxPlace(const EditorDesign& design, int index) {
    // Each index is tested by itself, so a list shorter than the form's controls leaves the rest
    // to the rule. Index 3 gives 1005 for vendors, but 40 plus three pitches for customers, whose
    // list is left unset.
    const int top =
        index < design.textTops.size() ? design.textTops[index] : 40 + kRowPitch * index;
    return {kTextLeft, top, valueOrRule(design.textWidths, index, kTextWidth), kTextHeight};
}

TwipsRect labelPlace(const EditorDesign& design, int index) {
    // By the rule a label sits 20 twips below the top of its text box, 60 against 40. It doesn't
    // follow `textTops`, so a design that moves a text box must give the label its own entry if
    // that is to move as well.
    return {kLabelLeft, valueOrRule(design.labelTops, index, 60 + kRowPitch * index), kLabelWidth,
            kLabelHeight};
}

}  // namespace tally::records
