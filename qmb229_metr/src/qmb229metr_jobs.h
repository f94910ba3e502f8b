// The job list of the calibration and verification runs, built from the selectors of
// page 1, and the result table that shows one row per reference and job.
#pragma once

#include <cstdint>

struct AutoJob {
    int32_t channels[16]; // 0-based channel numbers; the first `count` are used
    int32_t range;        // 0-7
    int32_t count;        // 1 or 8
};

constexpr int MAX_AUTO_JOBS = 64;
extern AutoJob AUTO_WORK[MAX_AUTO_JOBS];
extern int AUTO_JOBS_QUANTITY;

extern const char *const TEXT_RANGE[8];
extern const char *const RefVoltageStr[2];

void RESET_JOB();
void ADD_JOB(const int32_t *channels, int range, int count);
// References of a run (0 = 2.5 V, 1 = 5.0 V) into refs; returns how many (1 or 2).
int RunReferences(int refs[2]);
// Rebuilds AUTO_WORK and the result table from the page-1 selectors.
void JobGenerator();
