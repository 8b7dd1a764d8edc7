// Windows text at the edges: environment values outside the ANSI code page, and folders marked
// READONLY, which Windows does not apply to the files inside them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "harness/temp_dir.h"
#include "shell/instance_lock.h"
#include "shell/lock_queries.h"

namespace q3al {
namespace {

TEST(WindowsText, EnvironmentValuesArriveAsUtf8WhateverTheCodePage) {
    ASSERT_EQ(::_wputenv_s(L"Q3AL_TEST_USER", L"J\u00fcrgen \u2603"), 0);
    EXPECT_EQ(environment_variable("Q3AL_TEST_USER"),
              std::optional<std::string>("J\xc3\xbcrgen \xe2\x98\x83"));
    EXPECT_EQ(environment_variable("Q3AL_TEST_UNSET_VARIABLE"), std::nullopt);
}

TEST(WindowsText, AReadOnlyFolderStillHoldsTheLock) {
    test::temp_dir dir;
    const std::filesystem::path folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(::SetFileAttributesW(folder.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(is_usable_dir(folder.string()));
    const wchar_t* previous = ::_wgetenv(L"TMPDIR");
    const std::wstring saved = previous != nullptr ? previous : L"";
    ASSERT_EQ(::_wputenv_s(L"TMPDIR", folder.wstring().c_str()), 0);
    EXPECT_EQ(lock_temp_dir(), folder.string());
    ::_wputenv_s(L"TMPDIR", saved.c_str());  // an empty value removes it
    ::SetFileAttributesW(folder.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace q3al
