// The spine of QMB229_metr: start-up, the UI state routine and the connect sequence.
#pragma once

#include <string>

// Program entry: initialise the run-time, load the five panels, run until the main panel
// closes, save the settings when asked, close the session log. -1 when the run-time or a
// panel cannot be had.
int WinMain(int argc, char *argv[]);

// Loads the five panels; -1 (and nothing shown) when any of them is missing.
int LoadQmb229Panels();
void InitAll();
void FillUirr();
void SetMainPanelTitle(void *unused);
void LoadControlState();
void ShowApiVersion();
// Recomputes the dimmed and visible state of every control from the state flags.
void RFHAllMee();

// Schedules the connect sequence at a level (0 all, 1 crate, 2 module); dropped while one
// runs. Returns 1 when scheduled.
int RESETT(int level);
// Reason the settings files were not taken at start (empty when one was).
extern std::string SettingsLoadMessage;
