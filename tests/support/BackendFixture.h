#pragma once
// A test fixture with a running backend simulator on a free loopback port.

#include <backend/Simulator.h>
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.Start()) << "the backend simulator could not listen on 127.0.0.1"; }
  void TearDown() override { sim.Stop(); }

  std::string Url(const std::string& path) const { return sim.BaseUrl() + path; }

  backend::Simulator sim;
};

}  // namespace testsupport
