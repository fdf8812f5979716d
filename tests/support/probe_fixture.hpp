// A test fixture with the loopback probe servers, started once for the suite.
// Each test starts with no proxy variable (the probe and the programs it
// starts read them) and an empty request log.
#pragma once

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "probe_servers.hpp"

namespace orlume::testing {

class WithProbeServers : public ::testing::Test {
protected:
  static void SetUpTestSuite() { servers_ = std::make_unique<ProbeServers>(); }
  static void TearDownTestSuite() { servers_.reset(); }

  void SetUp() override {
    for (const std::string &name : PROXY_VARIABLES) {
      ::unsetenv(name.c_str()); // NOLINT(concurrency-mt-unsafe): tests run one at a time
    }
    servers().clear_requests();
  }
  void TearDown() override { SetUp(); }

  static const ProbeServers &servers() { return *servers_; }

private:
  static inline std::unique_ptr<ProbeServers> servers_;
};

} // namespace orlume::testing
