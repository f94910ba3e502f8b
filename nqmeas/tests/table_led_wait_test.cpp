/*
 * Tests the table's copy to the clipboard, the LED's blinking and painting, and the wait dialog's
 * fixed look. Table fills a 3×3 table whose cell texts name their row and column, so a copied text
 * shows which cells went out and in what order. The fixture puts a marker text on the clipboard
 * before each test so a copy that writes nothing can be detected, and it restores the default
 * policy after. The LED tests run real timers at short intervals and wait with a deadline, so a
 * blink that never ends fails the test instead of hanging it.
 */
#include "log_capture.h"
#include "nqmeaspolicy.h"
#include "nqtablewidget.h"
#include "qledindicator.h"
#include "waitdialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Table {
    Table() : table(3, 3) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                table.setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
        // Multiple selection makes each setSelected() add a cell rather than replace the
        // selection.
        table.setSelectionMode(QAbstractItemView::MultiSelection);
    }
    void select(std::initializer_list<std::pair<int, int>> cells) {
        for (const auto &cell : cells) table.item(cell.first, cell.second)->setSelected(true);
    }
    NQTableWidget table;
};

class Widgets : public testing::Test {
protected:
    // "before" lets a test tell an untouched clipboard from one that was written.
    void SetUp() override { QApplication::clipboard()->setText("before"); }
    void TearDown() override { NQMeasPolicy::set(NQMeasPolicy()); }
};

TEST_F(Widgets, CtrlCCopiesCellsByRowWithTabsAndNewlines) {
    Table t;
    // Cells selected out of order come out row by row, left to right: tab between cells of a row,
    // newline between rows, none at the end.
    t.select({{1, 0}, {0, 1}, {0, 0}});
    QTest::keyClick(&t.table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("r0c0\tr0c1\nr1c0"));

    // Unselected cells between selected ones leave no empty field.
    Table gaps;
    // Row 0 gives "r0c0\tr0c2" with nothing in place of c1, row 1 has no selected cell and gives
    // no line, and row 2 gives "r2c1".
    gaps.select({{0, 0}, {0, 2}, {2, 1}});
    gaps.table.copySelectionToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("r0c0\tr0c2\nr2c1"));
}

TEST_F(Widgets, OtherKeysAndEmptySelectionsLeaveTheClipboard) {
    Table t;
    QTest::keyClick(&t.table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("before"));
    t.select({{0, 0}});
    // Ctrl+Shift+C is not taken as the copy key, even with a cell selected.
    QTest::keyClick(&t.table, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("before"));
}

TEST_F(Widgets, HiddenRowsAreLeftOutUnderTheQmb72Policy) {
    Table t;
    t.table.setSelectionBehavior(QAbstractItemView::SelectRows);
    t.table.selectAll();
    t.table.setRowHidden(1, true);
    // Without the policy, the hidden row 1 is still part of the selection text.
    EXPECT_EQ(t.table.selectionText(),
              QString("r0c0\tr0c1\tr0c2\nr1c0\tr1c1\tr1c2\nr2c0\tr2c1\tr2c2"));
    NQMeasPolicy skipHidden;
    skipHidden.copySkipsHiddenCells = true;
    NQMeasPolicy::set(skipHidden);
    t.table.copySelectionToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("r0c0\tr0c1\tr0c2\nr2c0\tr2c1\tr2c2"));
}

// Counts flashes (dark -> lit) until the LED rests, within a bounded wait.
int flashesUntilIdle(QLedIndicator &led, QSignalSpy &spy) {
    const QDeadlineTimer deadline(5000);
    while (led.isBlinking() && !deadline.hasExpired()) QTest::qWait(5);
    // Each toggled(true) in the spy is one change from dark to lit, so counting them counts
    // flashes.
    int lit = 0;
    for (const auto &args : spy) lit += args.at(0).toBool() ? 1 : 0;
    return lit;
}

TEST_F(Widgets, LedCollapsesRequestsDuringABlinkIntoOneMore) {
    QLedIndicator led(24);
    EXPECT_EQ(led.blinkInterval(), 200);
    EXPECT_TRUE(led.isCheckable());
    EXPECT_EQ(led.minimumSize(), QSize(24, 24));
    led.setBlinkInterval(30);
    QSignalSpy spy(&led, &QAbstractButton::toggled);
    // The first blink lights the LED at once, and two more requests during the lit phase make a
    // single extra flash, so 2 flashes and the LED ends dark.
    led.blink();
    EXPECT_TRUE(led.isChecked());
    led.blink();
    led.blink();
    EXPECT_EQ(flashesUntilIdle(led, spy), 2);
    EXPECT_FALSE(led.isChecked());
}

TEST_F(Widgets, LedRemembersABlinkAskedForInTheDarkPhase) {
    QLedIndicator led(24);
    led.setBlinkInterval(100);  // wide enough to act inside the dark phase on a loaded machine
    QSignalSpy spy(&led, &QAbstractButton::toggled);
    led.blink();
    const QDeadlineTimer deadline(5000);
    while (led.isChecked() && !deadline.hasExpired()) QTest::qWait(2);
    ASSERT_TRUE(led.isBlinking()) << "dark phase of the first blink";
    led.blink();
    EXPECT_FALSE(led.isChecked()) << "the dark phase is not cut short";
    EXPECT_EQ(flashesUntilIdle(led, spy), 2);
}

// Bounding box of the painted (non-transparent) pixels.
QRect paintedArea(const QImage &image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
    return box;
}

QImage renderLed(QLedIndicator &led) {
    // A transparent fill leaves alpha 0 wherever the LED paints nothing, which paintedArea relies
    // on.
    QImage image(led.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST_F(Widgets, LedIsACircleOfTheSmallerSideCentred) {
    QLedIndicator led(10);
    led.resize(90, 30);
    led.setChecked(true);
    const QImage lit = renderLed(led);
    // A 30 px circle in the middle of 90 px; antialiasing may touch one more pixel.
    const QRect box = paintedArea(lit);
    // The circle takes the smaller side, 30 px, centred in 90: from (90 - 30) / 2 = 30 to 30 + 30
    // - 1 = 59.
    EXPECT_NEAR(box.left(), 30, 1);
    EXPECT_NEAR(box.right(), 59, 1);
    EXPECT_NEAR(box.top(), 0, 1);
    EXPECT_NEAR(box.bottom(), 29, 1);
    // The centre pixel (45, 15) of a lit LED is mostly green.
    const QColor centre = lit.pixelColor(45, 15);
    EXPECT_GT(centre.green(), 100);
    EXPECT_LT(centre.red(), 60);

    led.setChecked(false);
    EXPECT_LT(renderLed(led).pixelColor(45, 15).green(), centre.green()) << "dark lamp";
}

TEST_F(Widgets, WaitDialogLooksAsDesigned) {
    WaitDialog dialog;
    EXPECT_EQ(dialog.objectName(), QString("WaitDialog"));
    EXPECT_EQ(dialog.windowTitle(), QString("Ожидание..."));
    EXPECT_EQ(dialog.size(), QSize(402, 57));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.styleSheet(), QString("background-color: rgb(0, 170, 0);"));
    const auto *label = dialog.findChild<QLabel *>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("Ожидание завершения сбора данных...."));
    EXPECT_EQ(label->font().pointSize(), 14);
    // With CustomizeWindowHint set, the title bar shows only the buttons whose hints are set, and
    // the close hint is not one of them.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::CustomizeWindowHint);
}

}  // namespace
