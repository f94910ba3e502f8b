// A write beyond the file-size limit (`ulimit -f`) fails with EFBIG, as one on a full disk fails
// with ENOSPC, and takes the writer's reported path. Left at its default, SIGXFSZ would end the
// process at that write instead. Every executable that links base ignores the signal from before
// main: the object that does so is linked in whether or not anything calls into it (see
// CMakeLists.txt). A child inherits the ignored signal; one that goes through exec and links base
// ignores it on its own anyway.
#pragma once

namespace base {

// True when SIGXFSZ is ignored in this process.
bool fileSizeSignalIgnored();

}  // namespace base
