// The frame of every monitor program: the run-time started from the command line, and the UI
// loop around the main panel.
#pragma once

// Takes "--settings-dir DIR" from the command line (the settings files' directory) and starts the
// UI run-time. 0, or -1 when the run-time cannot start.
int MonitorInitRuntime(int argc, char* argv[]);
// Shows the main panel and runs the UI loop; when it ends, runs `afterLoop` (may be nullptr),
// discards the panel and closes the run-time.
void MonitorRunUserInterface(int mainPanel, void (*afterLoop)());
