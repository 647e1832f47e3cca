#pragma once
// The system's codes for the failures the shared suites provoke on purpose,
// so one test can expect the exact text on each platform.
namespace ondaria::testing_support {

// Opening an existing folder as the file to write.
int folder_opened_as_file_code();

}  // namespace ondaria::testing_support
