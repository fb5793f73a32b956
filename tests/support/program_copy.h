// A copy of the running suite placed under a mapped drive, for tests of what a program learns about its
// own location (GetModuleFileNameA, logs beside the program). The suite decides at start-up, from its
// environment, that it is such a copy, does its one job and ends (see ProgramCopyRole).
#ifndef TESTS_SUPPORT_PROGRAM_COPY_H
#define TESTS_SUPPORT_PROGRAM_COPY_H

#include <string>
#include <vector>

#include "support/portable.h"
#include "support/process.h"

namespace tavtest {

// Copies the running suite's executable to `hostPath` (creating its folders), executable by its owner.
void CopySuiteTo(const std::string &hostPath);

// Runs the copy at `hostPath` for `role`, with `env` added ("NAME=value").
ChildResult RunCopy(const std::string &hostPath, const std::string &role, std::vector<std::string> env = {});

}  // namespace tavtest

#endif  // TESTS_SUPPORT_PROGRAM_COPY_H
