// What the log writers need from the screen: one text column per log table.
// The program's implementation goes through the panel run-time (uirt_log_screen.h);
// tests install their own.
#pragma once

#include <string>

class LogScreen {
public:
    virtual ~LogScreen() = default;
    // Appends one empty row at the end of the table (rows count from 1).
    virtual void AppendRow(int panel, int control) = 0;
    virtual void SetRowText(int panel, int control, int row, const std::string &text) = 0;
    // Colours are 0xRRGGBB.
    virtual void SetRowColours(int panel, int control, int row, int textColour, int backColour) = 0;
    // Makes the row the active cell, so the table scrolls to it.
    virtual void MakeRowActive(int panel, int control, int row) = 0;
    virtual void DeleteAllRows(int panel, int control) = 0;
    // Lets the UI draw what was written; called without any log lock held.
    virtual void ProcessEvents() = 0;
};
