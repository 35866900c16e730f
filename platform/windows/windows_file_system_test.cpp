#include "platform/windows/windows_file_system.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

TEST(WindowsFileSystem, Placeholder) { SUCCEED(); }

}  // namespace

}  // namespace kembrix
