#include "platform/windows/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <optional>

#include "dos/errors.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

struct WindowsErrorCase {
  const char* label;
  unsigned long code;
  PathPlace place;
  int number;
};

class WindowsErrorTable : public ::testing::TestWithParam<WindowsErrorCase> {};

// Windows' codes give the numbers that the same condition gives on Linux.
TEST_P(WindowsErrorTable, GivesTheSameNumberAsOnLinux) {
  const WindowsErrorCase& c = GetParam();
  EXPECT_EQ(errorNumberFor(hostErrorFromWindowsError(c.code), c.place), c.number) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WindowsErrorTable,
    ::testing::Values(
        WindowsErrorCase{"fileNotFound", ERROR_FILE_NOT_FOUND, PathPlace::lastName, 53},
        WindowsErrorCase{"pathNotFoundOnTheWay", ERROR_PATH_NOT_FOUND, PathPlace::onTheWay, 76},
        WindowsErrorCase{"invalidNameIsMissing", ERROR_INVALID_NAME, PathPlace::lastName, 53},
        WindowsErrorCase{"notADirectory", ERROR_DIRECTORY, PathPlace::onTheWay, 76},
        WindowsErrorCase{"tooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, PathPlace::lastName, 67},
        WindowsErrorCase{"accessDenied", ERROR_ACCESS_DENIED, PathPlace::lastName, 75},
        WindowsErrorCase{"sharingViolation", ERROR_SHARING_VIOLATION, PathPlace::lastName, 70},
        WindowsErrorCase{"lockViolation", ERROR_LOCK_VIOLATION, PathPlace::fileToRewrite, 70},
        WindowsErrorCase{"writeProtected", ERROR_WRITE_PROTECT, PathPlace::lastName, 70},
        WindowsErrorCase{"crcError", ERROR_CRC, PathPlace::lastName, 72},
        WindowsErrorCase{"notReady", ERROR_NOT_READY, PathPlace::lastName, 72},
        WindowsErrorCase{"outOfMemory", ERROR_NOT_ENOUGH_MEMORY, PathPlace::lastName, 7},
        WindowsErrorCase{"badHandle", ERROR_INVALID_HANDLE, PathPlace::lastName, 51},
        WindowsErrorCase{"diskFull", ERROR_DISK_FULL, PathPlace::lastName, 61},
        WindowsErrorCase{"handleDiskFull", ERROR_HANDLE_DISK_FULL, PathPlace::lastName, 61},
        WindowsErrorCase{"quotaExceeded", 1295, PathPlace::lastName, 61},
        WindowsErrorCase{"nameTooLong", ERROR_FILENAME_EXCED_RANGE, PathPlace::lastName, 64},
        WindowsErrorCase{"linkLoop", ERROR_CANT_RESOLVE_FILENAME, PathPlace::fileToRewrite, 75},
        WindowsErrorCase{"unknownCode", ERROR_NOT_SUPPORTED, PathPlace::lastName, 75}),
    [](const auto& param) { return std::string(param.param.label); });

// A name is UTF-8; bytes of the BBS's code page name nothing here, and the
// path resolver goes on to their UTF-8 form, as on every host.
TEST(WindowsNames, Utf8NamesAreWideAndOtherBytesNameNothing) {
  EXPECT_EQ(wideName("\xC3\x84"
                     "BER.TXT"),
            std::optional<std::wstring>(L"\u00C4BER.TXT"));
  EXPECT_EQ(wideName("PLAIN.ZIP"), std::optional<std::wstring>(L"PLAIN.ZIP"));
  EXPECT_EQ(wideName("\x8E"
                     "BER.TXT"),
            std::nullopt);
  EXPECT_EQ(utf8Name(L"\u00C4BER.TXT"),
            "\xC3\x84"
            "BER.TXT");
  EXPECT_EQ(wideText("A\x8E"), L"A\uFFFD");
}

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  BbsTree tree;
  TreeFileSystem fs{tree};
  int here() { return fs.currentDirectory(); }
};

TEST_F(WindowsFileSystemTest, KindsSizesAndWhichFile) {
  tree.writeFile("A.TXT", "12345");
  tree.makeDirectory("DIR");
  HostResult<FileInfo> file = fs.statAt(here(), "A.TXT");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value.kind, FileKind::regular);
  EXPECT_EQ(file.value.size, 5U);
  EXPECT_EQ(fs.statAt(here(), "DIR").value.kind, FileKind::directory);
  HostResult<OpenedDescriptor> opened = fs.openForReading(here(), "A.TXT");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened.value.info.sameFileAs(file.value));
  char bytes[8] = {};
  EXPECT_EQ(fs.readAt(opened.value.fd, 1, std::span<char>(bytes)).value, 4U);
  EXPECT_EQ(std::string(bytes, 4), "2345");
  EXPECT_TRUE(fs.close(opened.value.fd).ok());
  EXPECT_EQ(fs.close(opened.value.fd).error, HostError::badHandle);  // released once only
}

// Names are taken as they are: no device behind "CON" or "NUL", no stream
// behind a ":", nothing longer than Windows holds.
TEST_F(WindowsFileSystemTest, DeviceStreamAndOverlongNamesNameNoFile) {
  tree.writeFile("A.TXT", "12345");
  for (const char* name : {"CON", "NUL", "COM1", "NUL.TXT", "A.TXT:hidden", "A.TXT::$DATA"}) {
    EXPECT_EQ(fs.statAt(here(), name).error, HostError::notFound) << name;
    EXPECT_EQ(fs.openForReading(here(), name).error, HostError::notFound) << name;
  }
  EXPECT_EQ(fs.statAt(here(), std::string(256, 'N')).error, HostError::nameTooLong);
  EXPECT_EQ(fs.statAt(here(), std::string("A.TXT\0X", 7)).error, HostError::notFound);
}

TEST_F(WindowsFileSystemTest, ListsADirectoryInUtf8) {
  tree.writeFile(
      "D/\xC3\x84"
      "BER.TXT",
      "");
  tree.writeFile("D/B.ZIP", "");
  HostResult<int> dir = fs.openDirectory(here(), "D");
  ASSERT_TRUE(dir.ok());
  HostResult<std::vector<std::string>> names = fs.readDirectory(dir.value);
  ASSERT_TRUE(names.ok());
  std::sort(names.value.begin(), names.value.end());
  EXPECT_EQ(names.value, (std::vector<std::string>{"B.ZIP",
                                                   "\xC3\x84"
                                                   "BER.TXT"}));
  EXPECT_EQ(fs.openDirectory(dir.value, "B.ZIP").error, HostError::notADirectory);
  HostResult<int> up = fs.openDirectory(dir.value, "..");
  ASSERT_TRUE(up.ok());
  EXPECT_TRUE(fs.statAt(up.value, "D").ok());
  EXPECT_TRUE(fs.close(up.value).ok());
  EXPECT_TRUE(fs.close(dir.value).ok());
}

TEST_F(WindowsFileSystemTest, TheHostRootIsTheRootOfTheDrive) {
  HostResult<int> root = fs.openDirectory(here(), "/");
  ASSERT_TRUE(root.ok());
  HostResult<std::vector<std::string>> names = fs.readDirectory(root.value);
  EXPECT_TRUE(names.ok());
  EXPECT_TRUE(fs.close(root.value).ok());
}

TEST_F(WindowsFileSystemTest, ANewFileIsCreatedOnceLockedOnceAndRenamedOverTheOld) {
  tree.writeFile("OLD.BBS", "yesterday");
  HostResult<OpenedDescriptor> made = fs.createExclusive(here(), "NEW.TMP");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(fs.createExclusive(here(), "new.tmp").error, HostError::exists);
  EXPECT_EQ(fs.createExclusive(here(), "OLD.BBS").error, HostError::exists);
  EXPECT_TRUE(fs.lockExclusive(made.value.fd).ok());
  // Another run finds the file and reads it, but cannot take its lock.
  TreeFileSystem other(tree);
  HostResult<OpenedDescriptor> seen = other.openForReading(other.currentDirectory(), "NEW.TMP");
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(other.lockExclusive(seen.value.fd).error, HostError::wouldBlock);
  EXPECT_EQ(errorNumberFor(HostError::wouldBlock, PathPlace::fileToRewrite), 70);
  EXPECT_TRUE(other.close(seen.value.fd).ok());
  EXPECT_EQ(fs.write(made.value.fd, std::span<const char>("today", 5)).value, 5U);
  EXPECT_TRUE(fs.syncFile(made.value.fd).ok());
  EXPECT_TRUE(fs.renameAt(here(), "NEW.TMP", "OLD.BBS").ok());
  EXPECT_TRUE(fs.syncDirectory(here()).ok());
  EXPECT_TRUE(fs.close(made.value.fd).ok());
  EXPECT_EQ(tree.read("OLD.BBS"), "today");
  EXPECT_FALSE(tree.exists("NEW.TMP"));
  EXPECT_TRUE(fs.removeAt(here(), "OLD.BBS").ok());
  EXPECT_EQ(fs.removeAt(here(), "OLD.BBS").error, HostError::notFound);
}

// A file's access list in the security descriptor language, and whether
// it is protected from what its folder passes on.
struct AccessList {
  std::wstring text;
  bool isProtected = false;
};

AccessList accessListOf(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  AccessList list;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return list;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.isProtected = (control & SE_DACL_PROTECTED) != 0;
  LPWSTR text = nullptr;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0) {
    list.text = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return list;
}

// The security identifier of the user this process runs as, in text.
std::wstring processUserSid() {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
  std::vector<std::uint64_t> user(64);
  DWORD size = 0;
  const BOOL known = ::GetTokenInformation(token, TokenUser, user.data(),
                                           static_cast<DWORD>(user.size() * 8), &size);
  ::CloseHandle(token);
  if (known == 0) return {};
  LPWSTR text = nullptr;
  if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text) == 0)
    return {};
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

// The new file is the run's own while it is written (no other user may
// open it, so none can lock one left behind); once complete it takes the
// access list the folder gives its files, as any file made there has.
TEST_F(WindowsFileSystemTest, ANewFileIsItsOwnersUntilItIsGivenTheFoldersAccess) {
  tree.writeFile("D/OTHER.BBS", "made as any file is");
  HostResult<int> dir = fs.openDirectory(here(), "D");
  ASSERT_TRUE(dir.ok());
  HostResult<OpenedDescriptor> made = fs.createExclusive(dir.value, "NEW.TMP");
  ASSERT_TRUE(made.ok());
  const std::wstring path = tree.path("D/NEW.TMP").wstring();
  // Every entry is for this user (Wine adds the system's own account to
  // the list it derives from the Unix permission bits).
  const std::wstring own = accessListOf(path).text;
  const std::string shown(own.begin(), own.end());
  const std::wstring user = processUserSid();
  ASSERT_FALSE(user.empty());
  std::size_t entries = 0;
  for (std::size_t open = own.find(L'('); open != std::wstring::npos;
       open = own.find(L'(', open + 1)) {
    const std::size_t close = own.find(L')', open);
    const std::wstring entry = own.substr(open + 1, close - open - 1);
    const std::wstring trustee = entry.substr(entry.rfind(L';') + 1);
    EXPECT_TRUE(trustee == user || trustee == L"SY") << shown;
    ++entries;
  }
  EXPECT_GE(entries, 1U) << shown;
  EXPECT_TRUE(fs.giveOwnership(made.value.fd, nullptr).ok());
  const AccessList given = accessListOf(path);
  const AccessList folders = accessListOf(tree.path("D/OTHER.BBS").wstring());
  EXPECT_FALSE(given.isProtected);
  EXPECT_EQ(std::string(given.text.begin(), given.text.end()),
            std::string(folders.text.begin(), folders.text.end()));
  // Still its writer's: the handle made before keeps writing.
  EXPECT_EQ(fs.write(made.value.fd, std::span<const char>("x", 1)).value, 1U);
  EXPECT_TRUE(fs.close(made.value.fd).ok());
  EXPECT_EQ(fs.giveOwnership(dir.value, nullptr).error, HostError::invalidArgument);
  EXPECT_TRUE(fs.close(dir.value).ok());
}

TEST_F(WindowsFileSystemTest, AReadOnlyFileIsNotWritable) {
  tree.writeFile("LIST.BBS", "x");
  EXPECT_TRUE(fs.checkWritable(here(), "LIST.BBS").ok());
  ASSERT_NE(::SetFileAttributesW(tree.path("LIST.BBS").wstring().c_str(), FILE_ATTRIBUTE_READONLY),
            0);
  EXPECT_EQ(fs.checkWritable(here(), "LIST.BBS").error, HostError::accessDenied);
  EXPECT_EQ(fs.statAt(here(), "LIST.BBS").value.ownership.mode, 0444U);
  ::SetFileAttributesW(tree.path("LIST.BBS").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows folds letter case itself, also beyond A-Z; here a name is found
// only where it is spelled exactly as on disk, as on a POSIX host, whether
// the directory's listing has been read (a directory handle) or not (the
// current one): the resolver's A-Z rule finds other spellings by the names,
// and reports the one on disk.
TEST_F(WindowsFileSystemTest, ANameIsFoundOnlyAsSpelledOnDisk) {
  tree.writeFile("L\xC3\x84ND.MOD", "12");
  tree.writeFile("D/L\xC3\x84ND.MOD", "1234");
  tree.writeFile("D/Mixed.Zip", "123");
  tree.makeDirectory("D/L\xC3\x84NDER");
  HostResult<int> dir = fs.openDirectory(here(), "D");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    bool found;
  };
  for (int in : {here(), dir.value}) {
    for (const Case& c : {Case{"L\xC3\x84ND.MOD", true}, Case{"l\xC3\x84nd.mod", false},
                          Case{"l\xC3\xA4nd.mod", false}, Case{"L\xC3\xA4ND.MOD", false}}) {
      EXPECT_EQ(fs.statAt(in, c.name).ok(), c.found) << c.name << " in " << in;
      EXPECT_EQ(fs.statEntryAt(in, c.name).ok(), c.found) << c.name << " in " << in;
      HostResult<OpenedDescriptor> opened = fs.openForReading(in, c.name);
      EXPECT_EQ(opened.ok(), c.found) << c.name << " in " << in;
      if (opened.ok()) {
        EXPECT_TRUE(fs.close(opened.value.fd).ok());
      }
    }
  }
  EXPECT_EQ(fs.statAt(dir.value, "Mixed.Zip").value.size, 3U);
  EXPECT_EQ(fs.statAt(dir.value, "mixed.zip").error, HostError::notFound);
  HostResult<int> below = fs.openDirectory(dir.value, "L\xC3\x84NDER");
  ASSERT_TRUE(below.ok());
  EXPECT_TRUE(fs.close(below.value).ok());
  EXPECT_EQ(fs.openDirectory(dir.value, "l\xC3\x84nder").error, HostError::notFound);
  EXPECT_EQ(fs.openDirectory(dir.value, "L\xC3\xA4NDER").error, HostError::notFound);
  EXPECT_EQ(fs.openDirectory(here(), "L\xC3\xA4ND.MOD").error, HostError::notFound);
  EXPECT_TRUE(fs.close(dir.value).ok());
}

// A directory handle answers look-ups from one read of its listing: the
// same kinds, sizes and file identities as a look-up of each name, and the
// names it holds after this process changes them.
TEST_F(WindowsFileSystemTest, ADirectoryListingGivesWhatEachNameWouldGive) {
  tree.writeFile("D/A.TXT", "12345");
  tree.writeFile("D/EMPTY.TXT", "");
  tree.makeDirectory("D/SUB");
  ASSERT_NE(::SetFileAttributesW(tree.path("D/A.TXT").wstring().c_str(), FILE_ATTRIBUTE_READONLY),
            0);
  HostResult<int> dir = fs.openDirectory(here(), "D");
  ASSERT_TRUE(dir.ok());
  TreeFileSystem unlisted(tree);  // the current directory has no listing
  for (const char* name : {"A.TXT", "EMPTY.TXT", "SUB"}) {
    HostResult<FileInfo> listed = fs.statAt(dir.value, name);
    HostResult<FileInfo> asked =
        unlisted.statAt(unlisted.currentDirectory(), std::string("D/") + name);
    ASSERT_TRUE(listed.ok() && asked.ok()) << name;
    EXPECT_EQ(listed.value.kind, asked.value.kind) << name;
    EXPECT_EQ(listed.value.size, asked.value.size) << name;
    EXPECT_EQ(listed.value.ownership.mode, asked.value.ownership.mode) << name;
    EXPECT_TRUE(listed.value.sameFileAs(asked.value)) << name;
  }
  EXPECT_EQ(fs.statAt(dir.value, "NEW.TMP").error, HostError::notFound);
  HostResult<OpenedDescriptor> made = fs.createExclusive(dir.value, "NEW.TMP");
  ASSERT_TRUE(made.ok());
  HostResult<FileInfo> atName = fs.statEntryAt(dir.value, "NEW.TMP");
  ASSERT_TRUE(atName.ok());
  EXPECT_TRUE(atName.value.sameFileAs(made.value.info));
  EXPECT_TRUE(fs.close(made.value.fd).ok());
  HostResult<std::vector<std::string>> names = fs.readDirectory(dir.value);
  ASSERT_TRUE(names.ok());
  std::sort(names.value.begin(), names.value.end());
  EXPECT_EQ(names.value, (std::vector<std::string>{"A.TXT", "EMPTY.TXT", "NEW.TMP", "SUB"}));
  ::SetFileAttributesW(tree.path("D/A.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(fs.close(dir.value).ok());
}

// Another process (here, another handle) that holds a file without sharing
// it: reading it is refused as the BBS's lock is on every host (70).
TEST_F(WindowsFileSystemTest, AFileHeldWithoutSharingIsASharingViolation) {
  tree.writeFile("HELD.BBS", "x");
  HANDLE held = ::CreateFileW(tree.path("HELD.BBS").wstring().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs.statAt(here(), "HELD.BBS").ok());  // its kind and length are still there
  EXPECT_EQ(fs.openForReading(here(), "HELD.BBS").error, HostError::wouldBlock);
  ::CloseHandle(held);
  HostResult<OpenedDescriptor> opened = fs.openForReading(here(), "HELD.BBS");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(fs.close(opened.value.fd).ok());
}

}  // namespace

}  // namespace kembrix
