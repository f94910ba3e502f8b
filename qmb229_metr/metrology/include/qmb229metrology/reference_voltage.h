// The module's stored reference voltage and the rescale factor Kref.
#pragma once

// A reference (mV) is usable only when finite and positive; anything else
// counts as absent and is never stored.
bool ReferenceUsable(double mV);

// Kref := new / stored, or 1.0 when either is not usable.
double CalcKref(double newRef_mV, double storedRef_mV);
