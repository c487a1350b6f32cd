// What the reader makes of the two construct fixtures, shared by the tests that read them
// and the peer tests that read what LibreOffice writes from the same source.
#pragma once

#include <QStringList>

namespace rtftest {

// samples/word-constructs.rtf
inline QStringList wordConstructsShape() {
    // Each string is one paragraph in the notation of blockShape, in document order.
    // "T(0,1)/T(0,0)" is cell (0,0) of a table that sits in cell (0,1) of another; the empty
    // "T(0,1)" lines on either side are the outer cell's own paragraphs around it. "Restarted"
    // counts from 1 again because "Second" came before it at the higher level.
    return {"|E = mc^{2}, H_{2}O and x^{n}",
            "li1440 ri720 fi-360 sb240 sa120 lh150% |Indented, spaced, one and a half lines",
            "tabL1440 tabR4320 tabC5760 |Name\tleft\tright\tcentre",
            "list:disc1#1 li720 |Bullet one",
            "list:circle2#1 li1440 |Inner bullet",
            "list:decimal1#1 li720 |First",
            "list:alpha2'#)'#1 li1440 |Sub item",
            "list:decimal1#2 li720 |Second",
            "list:alpha2'#)'#1 li1440 |Restarted",
            "T(0,0) |RCA",
            "T(0,1) |",
            "T(0,1)/T(0,0) |RCA 0",
            "T(0,1)/T(0,1) |LM 0",
            "T(0,1) |",
            "|A picture <picture 96x72 image> and a metafile <picture 96x48 emfblip>",
            "|See [the site](https://example.com/word) or [below](#section2).",
            "|Shown<hidden: hidden words> text"};
}

// samples/libreoffice-constructs.rtf, LibreOffice's RTF of samples/libreoffice-constructs.fodt
inline QStringList libreOfficeConstructsShape() {
    // Unlike the Word list, the two top bullets follow each other and count 1 and 2, and the
    // nested table sits in the second row, in cell (1,1), with text of that cell after it. The
    // picture's 96x72 is in pixels, while the li, tab and other layout figures are in twips.
    return {"|E = mc^{2} and H_{2}O",
            "li1440 ri720 fi-360 sb240 sa120 lh150% |Indented paragraph with spacing",
            "tabL1440 tabR4320 tabC5760 |Name\tleft\tright\tcentre",
            "list:disc1#1 li720 |Bullet one",
            "list:disc1#2 li720 |Bullet two",
            "list:circle2#1 li1440 |Inner bullet",
            "list:decimal1#1 li720 |First",
            "list:decimal1#2 li720 |Second",
            "T(0,0) |A1",
            "T(0,1) |B1",
            "T(1,0) |A2",
            "T(1,1) |",
            "T(1,1)/T(0,0) |RCA 0",
            "T(1,1)/T(0,1) |LM 0",
            "T(1,1) |after inner",
            "|Picture <picture 96x72 image> here",
            "|See [the link](https://example.com/x?a=1) now",
            "|Shown<hidden: secret> text"};
}

// samples/libreoffice-merges.rtf, LibreOffice's RTF of samples/libreoffice-merges.html: cells
// spanning columns written as one wide cell, cells spanning rows as \clvmgf/\clvmrg, and both.
inline QStringList libreOfficeMergesShape() {
    return {"|",
            "T(0,0) |A1",
            "T(0,1) |B1",
            "T(0,2) |C1",
            "T(1,0+1x2) |AB2 wide",
            "T(1,2) |C2",
            "T(2,0+2x1) |A3 tall",
            "T(2,1) |B3",
            "T(2,2) |C3",
            "T(3,1) |B4",
            "T(3,2) |C4",
            "T(4,0) |A5",
            "T(4,1+2x2) |BC56 big",
            "T(5,0) |A6",
            "sa140 lh115% |after"};
}

// samples/libreoffice-shapes.rtf, LibreOffice's RTF of samples/libreoffice-shapes.fodt: an
// image anchored as a character (\pict), to the paragraph and to a character (\shp with the
// picture in pib), and an image held as a drawing shape (a SHAPE field, the picture its fill).
inline QStringList libreOfficeShapesShape() {
    return {"|Inline <picture 96x72 image> as character", "|<picture 48x48 image>To paragraph here",
            "|To character <picture 58x19 image> there", "|Shape <picture 29x29 image> end"};
}

// samples/libreoffice-lists.rtf, LibreOffice's RTF of samples/libreoffice-lists.fodt:
// headings of an outline without numbers, lists flush with the margin, lists from 3 and from e.
inline QStringList libreOfficeListsShape() {
    return {"|Introduction",
            "|Body text.",
            "|Details",
            "list:disc1#1 li600 |Flush bullet one",
            "list:disc1#2 li600 |Flush bullet two",
            "list:decimal1#1 li600 |Flush number one",
            "list:decimal1#2 li600 |Flush number two",
            "list:decimal1#3 li720 |Third",
            "list:decimal1#4 li720 |Fourth",
            "list:alpha1'#)'#5 li720 |Item e",
            "list:alpha1'#)'#6 li720 |Item f"};
}

}  // namespace rtftest
