/*
 * Makes a randomly named folder for a test, fills it with files on request and deletes the tree
 * when the object goes.
 */
#include "harness/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "support/files.h"

namespace q3al::test {

temp_dir::temp_dir() {
    // A name nobody else has: create_directory fails for one that exists.
    static std::mt19937_64 names{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / ("q3al-test-" + std::to_string(names() % 1'000'000'000'000ULL));
        // False means the name is taken and another is tried, up to 100 in all; other errors throw
        // at once.
        if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

temp_dir::~temp_dir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::filesystem::path temp_dir::write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path target = path_ / utf8_path(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    return target;
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace q3al::test
