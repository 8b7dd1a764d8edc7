/*
 * Writes straight to the file descriptor in a loop, since one write may take only part of the
 * bytes; what was taken is cut off the front and the rest tried again.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "support/standard_output.h"

namespace q3al {

bool write_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        // Someone else made the output non-blocking: wait until it takes more.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            // An interrupted poll is no failure: the loop simply tries the write again.
            if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace q3al
