// Small reads and writes of panel controls that every monitor program makes the same way.
#pragma once

// The integer value of a control (checkbox, ring value, numeric); 0 when it cannot be read.
int IntVal(int panel, int control);
// The index of a ring's chosen item; 0 when it has none.
int RingIndex(int panel, int control);
// Dims or undims a control.
void Dim(int panel, int control, bool dimmed);
