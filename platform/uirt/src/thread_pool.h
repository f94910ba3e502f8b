// The default thread pool's shutdown hook for CloseUIRuntime.
#ifndef UIRT_THREAD_POOL_H
#define UIRT_THREAD_POOL_H

namespace uirt {

// Stops taking work and waits up to timeoutMs for running functions; idle threads end.
void threadPoolShutdown(int timeoutMs);

}  // namespace uirt

#endif  // UIRT_THREAD_POOL_H
