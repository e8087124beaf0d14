// Shell shortcut files.
#pragma once

#include "jni/worker_status.h"

namespace kx {

// Saves a shortcut at linkFile to target, with its working directory, arguments, icon (the
// first of iconFile) and description, all 8-bit texts passed to the shell as they are; the
// file path alone is widened, with the ANSI code page. kSucceeded when the file was saved,
// kFailed (no message) when the shell's link object cannot be made, gives no file interface,
// the path does not fit MAX_PATH UTF-16 units, or the save fails. The calling thread's COM
// apartment is left as it was found.
int createShellLink(const char* target, const char* workingDirectory, const char* arguments, const char* linkFile,
                    const char* iconFile, const char* description);

}  // namespace kx
