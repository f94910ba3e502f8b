#pragma once

// Registers the five panels of "qmb229metr.uir" with the run-time; call once before LoadPanel.
// Returns 0 or the run-time's error code.
int RegisterQmb229Panels();
