// Exit statuses of the mrxt command for its own failures. A single conversion
// that reaches the filter exits with the filter's status code (0 to 13), so
// these lie apart from them (the usual sysexits values).
#pragma once

namespace mrxt::cli {

constexpr int kExitOk = 0;
constexpr int kExitWarnings = 12;    // the filter's "complete, but content was dropped"
constexpr int kExitUsage = 64;       // bad arguments
constexpr int kExitDataError = 65;   // dump: the file is not a well-formed document
constexpr int kExitNoInput = 66;     // an input cannot be read
constexpr int kExitSoftware = 70;    // the filter reported success but left no document
constexpr int kExitOsError = 71;     // the system refused a temporary directory or a thread
constexpr int kExitCannotCreate = 73;  // the document cannot be created or moved into place
constexpr int kExitIoError = 74;     // copying an input or writing standard output failed
constexpr int kExitExists = 77;      // the destination exists and --force was not given
constexpr int kExitSignalBase = 128;  // interrupted: 128 + the signal number (130 for Ctrl-C)

}  // namespace mrxt::cli
