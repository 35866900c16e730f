#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kembrix {

// A local user made for the tests (the BBS's own user, a co-sysop), so that
// a root run can meet files, links and left-overs of other users. Made once
// with useradd and kept: later runs of the tests find it again.
struct TestUser {
  std::string name;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// The user `name`, made when missing. Empty, with the reason in `whyNot`,
// where users cannot be made: the tests do not run as root, or useradd is
// missing or refuses.
std::optional<TestUser> testUser(const std::string& name, std::string& whyNot);

// Gives `path` (not followed when it is a link) to `user`.
void giveTo(const std::filesystem::path& path, const TestUser& user);

// Lets every user walk the directories from the temporary directory's tree
// top down, as a BBS tree below /srv is walked: a test tree is made 0700.
void openTreeToEveryUser(const std::filesystem::path& top);

}  // namespace kembrix
