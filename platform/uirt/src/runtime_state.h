// Process-wide run-time flags shared by the run-time's parts.
#ifndef UIRT_RUNTIME_STATE_H
#define UIRT_RUNTIME_STATE_H

namespace uirt {

bool runtimeInitialised();
bool shuttingDown();

}  // namespace uirt

#endif  // UIRT_RUNTIME_STATE_H
