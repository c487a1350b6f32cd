// Calculator: the one period totals form; each of Form4 to Form9 is this class built from
// its CalculatorDesign (calculators/designs.h).
//
// Controls (objectNames): `Label1` (instruction), the period labels, `Text1`.. (three or
// four input boxes), the "Total" label, `Label2` (the total box, a label the user cannot
// type into), `Picture1` (absent where the picture is the form's background) and the Add,
// Clear and Close buttons under their design names. The form keeps nothing but what its
// boxes show; Close only hides it, so the boxes survive to the next show.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "calculators/designs.h"
#include "forms/form.h"

class QPushButton;
class QSvgRenderer;

namespace tally::forms {
class Label;
class TextBox;
}  // namespace tally::forms

namespace tally::calculators {

// The sums of the calculators, left to right; every partial sum is exact in 32 bits.
std::int32_t add(std::int16_t a, std::int16_t b, std::int16_t c);
std::int32_t add(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d);

class Calculator : public forms::Form {
    Q_OBJECT
public:
    explicit Calculator(const CalculatorDesign& design, QWidget* parent = nullptr);
    ~Calculator() override;

    const CalculatorDesign& design() const { return design_; }

    int boxCount() const { return static_cast<int>(boxes_.size()); }
    // Input box i (0 is `Text1`), or nullptr.
    forms::TextBox* box(int index) const;
    forms::Label* totalBox() const { return total_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* closeButton() const { return close_; }

public Q_SLOTS:
    // Converts every box; when one fails the total box goes empty and the first box that
    // failed has the focus, its text selected; else the total box shows the sum.
    void addClicked();
    // `Text1` to a single blank, the other boxes and then the total box to empty.
    void clearClicked();
    // Hides the form; nothing else.
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    const CalculatorDesign& design_;
    QList<forms::TextBox*> boxes_;
    forms::Label* total_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* close_ = nullptr;
    QSvgRenderer* background_ = nullptr;
};

}  // namespace tally::calculators
