#pragma once

// The three standard descriptors (0 input, 1 output, 2 error) as a program
// finds them at its start. A program started with one of them closed would
// hand that number to the next file it opens, and a later write meant for
// standard output or standard error would then land in that file: a table
// opened as descriptor 1 would be overwritten by an export.

namespace orvel::platform {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed
// (for reading on 0, for writing on 1 and 2), so that every file opened
// afterwards gets a number above 2. Runs first in main, before anything is
// opened. False when /dev/null cannot be opened: the program must then end
// without opening anything.
bool FillClosedStandardDescriptors();

}  // namespace orvel::platform
