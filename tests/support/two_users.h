// Two real users on one machine, root and nobody, for the guarantees that hold between users. Everything
// happens in a mount namespace of its own, whose /tmp and root's home are fresh, empty folders, so that
// nothing a test makes or plants there reaches the machine's own.
#ifndef TESTS_SUPPORT_TWO_USERS_H
#define TESTS_SUPPORT_TWO_USERS_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace tavtest {

// The other user's user and group id (nobody, nogroup).
constexpr unsigned kNobody = 65534;

// Why two users cannot be had here (the suite does not run as root, or no mount namespace can be made),
// or empty when they can.
std::string WhyNoTwoUsers();

// Runs `body` as root in a forked child in a private mount namespace, where /tmp and root's home (as the
// password database gives it) are fresh, empty tmpfs mounts and TMPDIR is unset. The child's exit code is
// body's result; what it writes to standard error explains a failure.
ChildResult InPrivateMounts(const std::function<int()> &body);

// Runs the running suite as nobody through setpriv (its user and group, no supplementary groups), with
// `env` added ("NAME=value") and each of `unset` removed from the environment, for the job `role` (see
// program_copy.h). Call it inside InPrivateMounts: the suite is first copied to a folder of /tmp that
// nobody may read.
ChildResult RunAsNobody(const std::string &role, const std::vector<std::string> &env = {},
                        const std::vector<std::string> &unset = {});

}  // namespace tavtest

// Skips the test, saying why, where two users cannot be had.
#define TAVTEST_NEED_TWO_USERS()                                       \
  do {                                                                 \
    const std::string why = tavtest::WhyNoTwoUsers();                  \
    if (!why.empty()) GTEST_SKIP() << "two users are needed: " << why; \
  } while (0)

// In a child's body (InPrivateMounts and the like): reports a failed check on standard error and ends the
// body with 1.
#define TAVTEST_CHECK_IN_CHILD(condition)                                  \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
      return 1;                                                            \
    }                                                                      \
  } while (0)

#endif  // TESTS_SUPPORT_TWO_USERS_H
