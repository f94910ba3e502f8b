// The log tables on the panel run-time: one text column per table, monospaced rows.
#pragma once

class LogScreen;

// The run-time's log screen (one instance for the process); pass it to SetLogScreen.
LogScreen *UirtLogScreen();
