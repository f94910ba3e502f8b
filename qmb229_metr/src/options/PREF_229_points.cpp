/*
 * Edits the verification point lists of a DefsRecord. Each range keeps its points packed in
 * points[range][0 .. pointCount). Add, delete, clear and generate all keep that prefix without
 * gaps, and each quietly does nothing for a range outside 0 .. RANGES-1.
 */
#include "qmb229settings/PREF_229_points.h"

namespace {

bool ValidRange(int range) { return range >= 0 && range < RANGES; }

}  // namespace

// A new point is appended in insertion order, not sorted. An exact duplicate, compared with ==, is
// refused, and so is any point once the list holds MAX_POINTS.
bool AddPoint(DefsRecord &d, int range, double value) {
    if (!ValidRange(range)) return false;
    int &count = d.pointCount[range];
    if (count >= MAX_POINTS) return false;
    for (int i = 0; i < count; ++i)
        if (d.points[range][i] == value) return false;
    d.points[range][count++] = value;
    return true;
}

bool DeletePoint(DefsRecord &d, int range, int index) {
    if (!ValidRange(range)) return false;
    int &count = d.pointCount[range];
    if (index < 0 || index >= count) return false;
    // Later points shift left by one. For example, [a,b,c,d] with index 1 becomes [a,c,d] and the
    // count drops to 3.
    for (int i = index; i + 1 < count; ++i) d.points[range][i] = d.points[range][i + 1];
    --count;
    return true;
}

void DeleteAllPoints(DefsRecord &d, int range) {
    // Only the count is reset. The old values stay in the array but lie past the count.
    if (ValidRange(range)) d.pointCount[range] = 0;
}

// Replaces the whole list with n points spread evenly from MIN_RANGES to MAX_RANGES, both ends
// included. For example, range 0 with n = 3 has a step of 19 / 2 = 9.5, giving -9.5, 0 and 9.5.
void GeneratePoints(DefsRecord &d, int range, int n) {
    // No count of points is no request to delete them: that is "Delete all".
    if (!ValidRange(range) || n <= 0) return;
    if (n > MAX_POINTS) n = MAX_POINTS;
    const double lo = MIN_RANGES[range], hi = MAX_RANGES[range];
    if (n == 1) {
        d.points[range][0] = (lo + hi) / 2.0;  // one point has no step; take the middle
    } else {
        const double step = (hi - lo) / (n - 1);
        for (int j = 0; j < n; ++j) d.points[range][j] = lo + j * step;
    }
    d.pointCount[range] = n;
}
