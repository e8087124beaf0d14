// Shell shortcut files.
#pragma once

// Saves a shortcut at linkFile to target, with its working directory, arguments, icon (the
// first of iconFile) and description, all 8-bit texts passed to the shell as they are; the
// file path alone is widened, with the ANSI code page. 1 when the file was saved, 0 when the
// shell's link object cannot be made, gives no file interface, the path does not fit
// MAX_PATH UTF-16 units, or the save fails. COM is left initialised on the calling thread.
int createShellLink(const char* target, const char* workingDirectory, const char* arguments, const char* linkFile,
                    const char* iconFile, const char* description);
