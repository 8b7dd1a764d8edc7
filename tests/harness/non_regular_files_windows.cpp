/*
 * Stands in on Windows, where asking for either kind of file adds a test failure and makes
 * nothing; the descriptor stays -1.
 */
#include <gtest/gtest.h>

#include <utility>

#include "harness/non_regular_files.h"

namespace q3al::test {

void make_fifo(const std::filesystem::path& path) {
    ADD_FAILURE() << "no FIFO on Windows: " << path;
}
bound_socket::bound_socket(const std::filesystem::path& path) {
    ADD_FAILURE() << "no socket file on Windows: " << path;
}
bound_socket::~bound_socket() = default;
bound_socket::bound_socket(bound_socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

}  // namespace q3al::test
