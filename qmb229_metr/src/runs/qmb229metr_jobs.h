// The job list of the calibration and verification runs, built from the selectors of
// page 1, and the result table that shows one row per reference and job.
#pragma once

#include "qmb229metrology/jobs.h"

// The job list of the next or running run (AUTO_WORK.quantity = AUTO_JOBS_QUANTITY).
extern AutoJobList AUTO_WORK;

// Selector item of REF_SELECT (0 2.5 V, 1 5.0 V, 2 both).
int RefSelectItem();
// References of a run for the open module (0 = 2.5 V, 1 = 5.0 V); returns how many.
int RunReferences(int refs[2]);
// Rebuilds AUTO_WORK and the result table from the page-1 selectors.
void JobGenerator();
// Puts a grade picture (picture index 0-5) into the result cell of a job and channel.
void SetResultPicture(int jobIndex, int refsDone, int channel, int pictureIndex);
