// Things in a file's place that are no regular file: a FIFO and a listening socket (POSIX only).
#pragma once

#include <filesystem>

namespace q3al::test {

void make_fifo(const std::filesystem::path& path);

// A socket bound at a path, closed with the object.
class bound_socket {
  public:
    explicit bound_socket(const std::filesystem::path& path);
    ~bound_socket();
    bound_socket(bound_socket&& other) noexcept;
    bound_socket& operator=(bound_socket&&) = delete;

  private:
    int fd_ = -1;
};

inline bound_socket make_socket(const std::filesystem::path& path) { return bound_socket(path); }

}  // namespace q3al::test
