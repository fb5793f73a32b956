// A test whose drive D: is a fresh folder of its own sandbox, with host-side access to the files there.
#ifndef TESTS_SUPPORT_DRIVE_FIXTURE_H
#define TESTS_SUPPORT_DRIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "support/sandbox.h"

namespace tavtest {

class DriveDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sandbox_.MakeDir("d");
    sandbox_.MapDrive('d', dir_);
  }
  // The host path of D:\name.
  std::string Host(const std::string &name) const { return dir_ + "/" + name; }
  // Writes D:\name with `content` and returns its host path.
  std::string Write(const std::string &name, const std::string &content) {
    return sandbox_.WriteFile(Host(name), content);
  }
  std::string Read(const std::string &name) const { return Sandbox::ReadFile(Host(name)); }

  Sandbox sandbox_;
  std::string dir_;
};

}  // namespace tavtest

#endif  // TESTS_SUPPORT_DRIVE_FIXTURE_H
