/*
 * Puts a FIFO or a listening Unix socket at a path, reporting trouble as a test failure that does
 * not end the test. Closing the socket leaves its file at the path.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "harness/non_regular_files.h"

namespace q3al::test {

void make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0)
        ADD_FAILURE() << "mkfifo " << path << ": " << std::strerror(errno);
}

bound_socket::bound_socket(const std::filesystem::path& path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The size test keeps a byte for the terminating null: with a 108-byte sun_path, as on Linux,
    // a name of 107 bytes fits and one of 108 is refused.
    if (fd_ < 0 || name.size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "no socket at " << path;
        return;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 1) != 0)
        ADD_FAILURE() << "bind " << path << ": " << std::strerror(errno);
}

bound_socket::~bound_socket() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one destructor closes the descriptor.
bound_socket::bound_socket(bound_socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace q3al::test
