/*
 * Provides real local accounts to tests that run as root, and gives them files. testUser looks the
 * name up, runs useradd only when it is missing, and looks again. The resulting ids go to giveTo,
 * and openTreeToEveryUser lets such a user reach what lies inside a private tree.
 */
#include "testing/test_users.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kembrix {

namespace {

std::optional<TestUser> lookUp(const std::string& name) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // A missing user is no error to getpwnam_r: it returns 0 and leaves found null, so both are
  // tested.
  if (::getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return TestUser{name, entry.pw_uid, entry.pw_gid};
}

}  // namespace

std::optional<TestUser> testUser(const std::string& name, std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "users for the test can only be made as root";
    return std::nullopt;
  }
  if (std::optional<TestUser> known = lookUp(name)) return known;
  // Test programs run at once: one useradd at a time, each waiting for the
  // others through a lock of its own, not a retry.
  const std::string command =
      "flock /tmp/kembrix-test-users.lock useradd --system --no-create-home "
      "--shell /usr/sbin/nologin " +
      name + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The second lookup decides, not the status: when another process made the user first, useradd
  // fails here but the user exists. The status is only reported, in the raw form of std::system,
  // where exit code 9 reads 2304.
  if (std::optional<TestUser> made = lookUp(name)) return made;
  whyNot = "useradd could not make the user " + name + " (status " + std::to_string(status) + ")";
  return std::nullopt;
}

void giveTo(const std::filesystem::path& path, const TestUser& user) {
  if (::lchown(path.c_str(), user.uid, user.gid) != 0) {
    throw std::runtime_error("lchown " + path.string() + " failed");
  }
}

void openTreeToEveryUser(const std::filesystem::path& top) {
  namespace fs = std::filesystem;
  // Adds only the search bits, and only on top itself: 0700 becomes 0711, so others can pass
  // through to a known name but not list the directory.
  fs::permissions(top, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
}

}  // namespace kembrix
