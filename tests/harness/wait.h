#pragma once

#include <functional>

namespace q3al::test {

// Polls `condition` until it holds or `seconds` have passed; returns whether it held.
bool wait_until(const std::function<bool()>& condition, double seconds = 10.0);

}  // namespace q3al::test
