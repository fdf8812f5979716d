#include "orlume/preview_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"

namespace orlume {
namespace {

// A port of 127.0.0.1 held by this test, as another program would hold it.
class TakenPort {
public:
  TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t length = sizeof address;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  TakenPort(const TakenPort &) = delete;
  TakenPort &operator=(const TakenPort &) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }

private:
  int fd_;
  std::uint16_t port_ = 0;
};

// The port of the build settings may be another program's: the next free
// one is taken, and the author is told.
TEST(PreviewServer, TakesTheNextFreePortWhenItsOwnIsTaken) {
  const testing::TempDir dir;
  const int site = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  const TakenPort taken;
  if (taken.port() >= 65535 - 9) {
    GTEST_SKIP() << "the system gave a port with too few after it";
  }
  const TakenPort next_too; // may or may not be the one after: the server goes on looking
  std::FILE *err = std::tmpfile();
  auto server = PreviewServer::start(site, taken.port(), err);
  ASSERT_TRUE(server) << server.error().message();
  EXPECT_GT((*server)->port(), taken.port());
  EXPECT_LE((*server)->port(), taken.port() + 9);
  EXPECT_NE((*server)->port(), next_too.port());
  server->reset();
  const std::string said = testing::take_written(err);
  EXPECT_TRUE(
      said.starts_with("Le port " + std::to_string(taken.port()) + " est pris, essai du suivant\n"))
      << said;
  ::close(site);
}

} // namespace
} // namespace orlume
