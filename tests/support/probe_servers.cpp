/*
 * Runs a Python script as a child process and learns from its first output line which port each
 * server took. The constructor blocks until that line arrives, so the ports are set before any
 * other method runs. The request log is a file in dir_ whose path the script gets as its argument;
 * reading and clearing work on that same file.
 */
#include "probe_servers.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <sstream>
#include <stdexcept>

namespace orlume::testing {

ProbeServers::ProbeServers() {
  std::array<int, 2> to_server{};
  std::array<int, 2> from_server{};
  if (::pipe2(to_server.data(), O_CLOEXEC) != 0 || ::pipe2(from_server.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  const std::string log = (dir_.path() / "requests.log").string();
  const std::string script = ORLUME_PROBE_SERVERS_SCRIPT;
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::dup2(to_server[0], STDIN_FILENO);
    ::dup2(from_server[1], STDOUT_FILENO);
    ::execl("/usr/bin/python3", "python3", script.c_str(), log.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(to_server[0]);
  ::close(from_server[1]);
  input_ = to_server[1];
  // End of file also ends the loop, so a child that exits without printing leaves an empty line,
  // and the check for zero ports throws.
  std::string line;
  char c = 0;
  while (::read(from_server[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  ::close(from_server[0]);
  std::istringstream fields(line);
  for (std::string field; fields >> field;) {
    // "tls=4433" gives the name "tls" and the port 4433.
    const std::size_t equals = field.find('=');
    const auto port = static_cast<std::uint16_t>(std::stoi(field.substr(equals + 1)));
    const std::string name = field.substr(0, equals);
    (name == "main" ? main_ : name == "other" ? other_ : name == "tls" ? tls_ : proxy_) = port;
  }
  if (main_ == 0 || other_ == 0 || tls_ == 0 || proxy_ == 0) {
    throw std::runtime_error("the probe servers did not start: '" + line + "'");
  }
}

// The child is reaped before dir_, a member, is destroyed, so it has ended when its folder is
// removed.
ProbeServers::~ProbeServers() {
  ::close(input_);
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::vector<std::string> ProbeServers::requests() const {
  const std::filesystem::path log = dir_.path() / "requests.log";
  std::vector<std::string> lines;
  // With no log file the list is empty, as after clear_requests.
  if (!std::filesystem::exists(log)) {
    return lines;
  }
  std::istringstream text(read_file(log));
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  return lines;
}

void ProbeServers::clear_requests() const {
  std::filesystem::remove(dir_.path() / "requests.log");
}

} // namespace orlume::testing
