// Whether a result field shows its whole text as the operator sees it: painted at its laid-out
// width, the character under its left edge is the first one and under its right edge the last.
// A text wider than its field scrolls, and its start is cut off.
#pragma once

#include <QLineEdit>
#include <QPoint>

#include <gtest/gtest.h>

inline testing::AssertionResult showsWholeText(QLineEdit *field) {
    // The scroll of a line edit's text is settled when it is painted.
    field->grab();
    const int y = field->height() / 2;
    const int atLeft = field->cursorPositionAt(QPoint(0, y));
    const int atRight = field->cursorPositionAt(QPoint(field->width() - 1, y));
    if (atLeft == 0 && atRight == field->text().size()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << field->objectName().toStdString() << " shows \"" << field->text().toStdString()
           << "\" in " << field->width() << " px from character " << atLeft << " to " << atRight;
}
