// What the run tests share: settings for quick runs, reading the page-1 log with its colours
// and the result table's pictures.
#pragma once

#include "ui_fixture.h"

#include <string>
#include <vector>

struct ShownLine {
    std::string text;
    int back;
};

// Settings of a quick run: two points per range, reduced error of `classValue` %,
// calibration from ±0.9 of full scale (bipolar) and 0.9 / 0.045 of it (unipolar).
DefsRecord QuickRunDefs(double classValue = 0.05);

// The simulated bench's source settles at once: the settle pauses of the runs and of the
// adjustment tests, which prove nothing there, are set to none.
void SkipSettlePauses();

// The lines of a log list's table with their background colours.
std::vector<ShownLine> ShownLog(int panel, int control);
// The lines from the last line containing `marker` on.
std::vector<ShownLine> LinesFromLast(const std::vector<ShownLine> &lines,
                                     const std::string &marker);
bool AnyLineContains(const std::vector<ShownLine> &lines, const std::string &text);
// The last line with text, trailing empty rows skipped; an empty line when there is none.
ShownLine LastTextLine(const std::vector<ShownLine> &lines);
int CountBack(const std::vector<ShownLine> &lines, int back);
// Index (0-5) of the picture a result cell shows; -1 when none of them.
int ResultPicture(int row, int column);

// With QMB229_SCREENS_DIR set, saves the panel (its active page) as NAME.png there.
void Screenshot(int panel, const char *name);

// Selects the page-1 selectors as the operator would: channel, range, reference items.
void SelectRun(int channelItem, int rangeItem, int refItem);
// The run of page 1 has ended: its flag is down and its worker has returned. The worker
// redraws the controls after it drops the flag, so the flag alone does not mean the panel is
// final.
bool WaitForRunEnd(double timeoutS);
// Presses a page-1 button and waits until the run has ended.
bool RunAndWait(int button, double timeoutS = 180.0);
