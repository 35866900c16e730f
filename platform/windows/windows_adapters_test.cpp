#include <gtest/gtest.h>

#include "platform/windows/windows_file_system.h"

namespace kembrix {

namespace {

TEST(WindowsAdapters, Placeholder) { SUCCEED(); }

}  // namespace

}  // namespace kembrix
