#include "platform/windows/windows_file_system.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"

namespace kembrix {

namespace {

// Every open lets others read, write and rename: the program never stands
// in the way of the BBS, and two runs are kept apart by the lock alone.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The longest name of one component that Windows' file systems hold.
constexpr std::size_t kLongestName = 255;
// The first handle number given out; 0-2 would look like standard streams.
constexpr int kFirstHandle = 3;

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "C:..." (with or without a separator after it), "\..." or "\\server\...".
bool isAbsolute(const std::wstring& path) {
  if (!path.empty() && isSeparator(path[0])) return true;
  return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':';
}

// A path in its extended form, which Windows takes as it is: no device
// names, no "/" turned into "\", no trailing dots or blanks dropped, no
// length limit of 260.
std::wstring extended(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The absolute, normalised form of a host path ("/" and "\" both separate,
// "." and ".." taken away as Windows does).
HostResult<std::wstring> fullPath(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0) break;
    if (length < size) {
      full.resize(length);
      return HostResult<std::wstring>::success(std::move(full));
    }
    size = length;  // the directory changed meanwhile: ask again
  }
  return refusedWithLastError<std::wstring>();
}

std::wstring parentOf(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  const std::size_t cut = path.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
  if (cut == std::wstring::npos) return path;
  // The root keeps its separator: the parent of "C:\BBS" is "C:\", that of
  // "C:\" is itself.
  std::wstring parent = path.substr(0, cut);
  if (parent.size() <= 2 || parent.back() == L':') parent += L'\\';
  return parent;
}

std::wstring joinName(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && isSeparator(directory.back())) return directory + name;
  return directory + L"\\" + name;
}

HANDLE openPath(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
  return ::CreateFileW(extended(path).c_str(), access, kShareAll, nullptr, disposition, flags,
                       nullptr);
}

// A symbolic link or a junction: a name that stands for another one. Other
// reparse points (deduplicated or cloud files) are ordinary files.
bool isNameSurrogate(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    return true;  // a reparse point of unknown kind is never taken for a file
  }
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// What an open handle is. A handle opened on the name itself reports a link
// there as `other`.
HostResult<FileInfo> describe(HANDLE handle, bool linkItself) {
  BY_HANDLE_FILE_INFORMATION facts{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) return HostResult<FileInfo>::success(FileInfo{});
  if (::GetFileInformationByHandle(handle, &facts) == 0) {
    return refusedWithLastError<FileInfo>();
  }
  FileInfo info;
  info.device = facts.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
  info.ownership.mode = (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  if (linkItself && (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      isNameSurrogate(handle)) {
    return HostResult<FileInfo>::success(info);
  }
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = FileKind::directory;
  } else {
    info.kind = FileKind::regular;
    info.size = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
  }
  return HostResult<FileInfo>::success(info);
}

HostResult<FileInfo> statPath(const std::wstring& path, bool linkItself) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // directories open only with it
  if (linkItself) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = openPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return refusedWithLastError<FileInfo>();
  HostResult<FileInfo> info = describe(handle, linkItself);
  ::CloseHandle(handle);
  return info;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

DWORD chunkOf(std::size_t count) {
  constexpr std::size_t kMostAtOnce = 1U << 30;
  return static_cast<DWORD>(count < kMostAtOnce ? count : kMostAtOnce);
}

// FILE_RENAME_INFO as Windows 10 lays it out, with the flags that older
// SDK headers leave out, and its information class.
struct RenameInformation {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;
  WCHAR fileName[1];
};
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// Renames with the replace of POSIX hosts (Windows 10 1709 and later): a
// target that a caller holds open for reading, sharing deletion, is
// replaced under it, and the caller goes on reading the old bytes. False
// where that rename is not to be had (an older Windows) or is refused; the
// classic move is tried then.
bool renameOverOpenTarget(const std::wstring& source, const std::wstring& target) {
  HANDLE handle =
      openPath(source, DELETE | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The native form of the name: "\??\C:\..." rather than "\\?\C:\...".
  std::wstring name = extended(target);
  name[1] = L'?';
  const std::size_t nameBytes = name.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(RenameInformation, fileName) + nameBytes;
  std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);
  auto* rename = reinterpret_cast<RenameInformation*>(storage.data());
  rename->flags = kReplaceIfExists | kPosixSemantics;
  rename->rootDirectory = nullptr;
  rename->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->fileName, name.data(), nameBytes);
  const BOOL renamed =
      ::SetFileInformationByHandle(handle, kFileRenameInfoEx, rename, static_cast<DWORD>(size));
  ::CloseHandle(handle);
  return renamed != 0;
}

// A security descriptor whose access list lets this process's user alone
// at a file and takes nothing from the folder: a new file stays the run's
// own, so no reader can open (or lock) one left behind. Not ready when the
// process's user cannot be learnt.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size / sizeof(std::uint64_t) + 1);
    const BOOL known = ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    if (known == 0) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
    acl_.resize(aclSize / sizeof(std::uint64_t) + 1);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    ready_ =
        ::InitializeAcl(acl, aclSize, ACL_REVISION) != 0 &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) != 0 &&
        ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) != 0 &&
        ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) != 0 &&
        ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED) != 0;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<std::uint64_t> user_;  // TOKEN_USER, aligned
  std::vector<std::uint64_t> acl_;   // ACL, aligned
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// One name inside a directory, as opposed to "." or "..", or a host path.
bool isOneComponent(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/") == std::wstring::npos && !isAbsolute(name);
}

// The long name on disk of what a path reaches; none where the directory
// cannot be listed (a folder one may pass through but not read).
std::optional<std::wstring> nameOnDisk(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(extended(path).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(search);
  return std::wstring(found.cFileName);
}

// Removes a name the way POSIX hosts do (Windows 10 1709 and later): the
// name goes at once, even while a handle (the run's own new file, a caller
// reading) holds the file open, rather than when the last one closes. False
// where that removal is not to be had or is refused; the classic one is
// tried then.
bool removeNameAtOnce(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(extended(path).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO_EX disposition{};
  disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  const BOOL removed = ::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition,
                                                    sizeof disposition);
  ::CloseHandle(handle);
  return removed != 0;
}

}  // namespace

// One directory's entries as one read of the directory gave them.
struct WindowsFileSystem::Listing {
  struct Entry {
    std::wstring name;
    FileInfo info;
    bool reparsePoint = false;  // a link or junction: what it reaches is not listed
  };
  std::vector<Entry> entries;
  // Name as on disk -> its entry.
  std::unordered_map<std::wstring, std::size_t> byName;

  void add(Entry entry) {
    byName.emplace(entry.name, entries.size());
    entries.push_back(std::move(entry));
  }

  // The entry spelled exactly as `name`, as a POSIX host finds one: the
  // resolver's own A-Z rule then finds any other spelling by the names.
  const Entry* find(const std::wstring& name) const {
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : &entries[found->second];
  }
};

// Reads a directory's entries through the directory-information class that
// also gives each file's index, in batches of 64 KiB: one request per few
// hundred names, and no file opened.
auto WindowsFileSystem::readListing(const std::wstring& path)
    -> HostResult<std::shared_ptr<const Listing>> {
  using Result = HostResult<std::shared_ptr<const Listing>>;
  HANDLE dir = openPath(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (dir == INVALID_HANDLE_VALUE) return refusedWithLastError<std::shared_ptr<const Listing>>();
  BY_HANDLE_FILE_INFORMATION facts{};
  if (::GetFileInformationByHandle(dir, &facts) == 0) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(dir);
    return refusedWith<std::shared_ptr<const Listing>>(code);
  }
  auto listing = std::make_shared<Listing>();
  constexpr std::size_t kBatchBytes = std::size_t{64} * 1024;
  std::vector<std::uint64_t> batch(kBatchBytes / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS from = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (::GetFileInformationByHandleEx(dir, from, batch.data(), kBatchBytes) == 0) {
      const DWORD code = ::GetLastError();
      // An empty drive root has not even "." and "..".
      if (code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND) break;
      ::CloseHandle(dir);
      return refusedWith<std::shared_ptr<const Listing>>(code);
    }
    from = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(batch.data());
    for (;;) {
      const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(found->FileName, found->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..") {
        Listing::Entry entry;
        entry.name = std::move(name);
        entry.info.device = facts.dwVolumeSerialNumber;
        entry.info.inode = static_cast<std::uint64_t>(found->FileId.QuadPart);
        entry.info.ownership.mode =
            (found->FileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        entry.reparsePoint = (found->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((found->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          entry.info.kind = FileKind::directory;
        } else {
          entry.info.kind = FileKind::regular;
          entry.info.size = static_cast<std::uint64_t>(found->EndOfFile.QuadPart);
        }
        listing->add(std::move(entry));
      }
      if (found->NextEntryOffset == 0) break;
      at += found->NextEntryOffset;
    }
  }
  ::CloseHandle(dir);
  return Result::success(std::shared_ptr<const Listing>(std::move(listing)));
}

WindowsFileSystem::WindowsFileSystem() {
  HostResult<std::wstring> here = fullPath(L".");
  base_ = here.ok() ? here.value : L".";
}

WindowsFileSystem::WindowsFileSystem(const std::string& baseDirectory) {
  const std::wstring wide = wideText(baseDirectory);
  HostResult<std::wstring> base = fullPath(wide);
  base_ = base.ok() ? base.value : wide;
}

WindowsFileSystem::~WindowsFileSystem() {
  for (Slot& slot : slots_) {
    if (slot.handle != nullptr) ::CloseHandle(slot.handle);
  }
}

int WindowsFileSystem::adopt(void* handle, std::wstring path, bool directory) {
  Slot slot{handle, std::move(path), directory ? std::make_shared<ListingCache>() : nullptr};
  MutexLock lock(mutex_);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].handle == nullptr) {
      slots_[i] = std::move(slot);
      return static_cast<int>(i) + kFirstHandle;
    }
  }
  slots_.push_back(std::move(slot));
  return static_cast<int>(slots_.size() - 1) + kFirstHandle;
}

void* WindowsFileSystem::handleOf(int fd) {
  MutexLock lock(mutex_);
  const auto index = static_cast<std::size_t>(fd - kFirstHandle);
  if (fd < kFirstHandle || index >= slots_.size()) return nullptr;
  return slots_[index].handle;
}

HostResult<std::wstring> WindowsFileSystem::directoryPath(int dir) {
  if (dir == kCurrentDirectory) return HostResult<std::wstring>::success(base_);
  MutexLock lock(mutex_);
  const auto index = static_cast<std::size_t>(dir - kFirstHandle);
  if (dir < kFirstHandle || index >= slots_.size() || slots_[index].handle == nullptr ||
      !slots_[index].listing) {  // only a directory has a listing
    return HostResult<std::wstring>::failure(HostError::badHandle);
  }
  return HostResult<std::wstring>::success(slots_[index].path);
}

std::shared_ptr<WindowsFileSystem::ListingCache> WindowsFileSystem::listingCacheOf(int dir) {
  MutexLock lock(mutex_);
  const auto index = static_cast<std::size_t>(dir - kFirstHandle);
  if (dir < kFirstHandle || index >= slots_.size() || slots_[index].handle == nullptr) return {};
  return slots_[index].listing;
}

std::shared_ptr<const WindowsFileSystem::Listing> WindowsFileSystem::listingOf(int dir,
                                                                               bool readNow) {
  std::shared_ptr<ListingCache> cache = listingCacheOf(dir);
  if (!cache) return {};
  MutexLock lock(cache->mutex);
  if (!cache->read && readNow && !cache->changed) {
    cache->read = true;
    HostResult<std::wstring> path = directoryPath(dir);
    if (!path.ok()) return {};
    HostResult<std::shared_ptr<const Listing>> listing = readListing(path.value);
    // One that cannot be read is asked name by name, as without a listing.
    if (listing.ok()) cache->listing = std::move(listing.value);
  }
  return cache->listing;
}

void WindowsFileSystem::noteNamesChanged(int dir) {
  std::shared_ptr<ListingCache> cache = listingCacheOf(dir);
  if (!cache) return;
  MutexLock lock(cache->mutex);
  cache->changed = true;
  cache->listing.reset();
}

bool WindowsFileSystem::spelledAsOnDisk(int dir, const std::wstring& name,
                                        const std::wstring& path) {
  if (std::shared_ptr<const Listing> listing = listingOf(dir, false))
    return listing->find(name) != nullptr;
  std::optional<std::wstring> onDisk = nameOnDisk(path);
  // Where the directory cannot be listed, Windows' own match stands.
  return !onDisk || *onDisk == name;
}

HostResult<std::wstring> WindowsFileSystem::pathOf(int dir, const std::string& name) {
  // No Windows name holds a NUL byte; the C calls would end the name there.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return HostResult<std::wstring>::failure(HostError::notFound);
  }
  HostResult<std::wstring> directory = directoryPath(dir);
  if (!directory.ok()) return directory;
  std::optional<std::wstring> spelled = wideName(name);
  if (!spelled) return HostResult<std::wstring>::failure(HostError::notFound);
  const std::wstring& wide = *spelled;
  if (wide == L".") return directory;
  if (wide == L"..") return HostResult<std::wstring>::success(parentOf(directory.value));
  if (wide.find_first_of(L"\\/") == std::wstring::npos && !isAbsolute(wide)) {
    // One component: ":" in it would name a stream of a file, not a file.
    if (wide.find(L':') != std::wstring::npos)
      return HostResult<std::wstring>::failure(HostError::notFound);
    if (wide.size() > kLongestName)
      return HostResult<std::wstring>::failure(HostError::nameTooLong);
    return HostResult<std::wstring>::success(joinName(directory.value, wide));
  }
  // A host path (a drive line, the host root "/"): absolute, or taken from
  // the directory; a bare separator is the root of that directory's drive.
  if (!wide.empty() && isSeparator(wide[0]) && !(wide.size() > 1 && isSeparator(wide[1]))) {
    const std::wstring drive = directory.value.substr(0, 2);
    if (drive.size() == 2 && drive[1] == L':') return fullPath(drive + wide);
  }
  return fullPath(isAbsolute(wide) ? wide : joinName(directory.value, wide));
}

HostResult<int> WindowsFileSystem::openDirectory(int dir, const std::string& name) {
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return HostResult<int>::failureOf(path);
  HANDLE handle =
      openPath(path.value, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return refusedWithLastError<int>();
  const std::optional<std::wstring> wide = wideName(name);
  if (wide && isOneComponent(*wide) && !spelledAsOnDisk(dir, *wide, path.value)) {
    ::CloseHandle(handle);
    return HostResult<int>::failure(HostError::notFound);
  }
  HostResult<FileInfo> info = describe(handle, false);
  if (!info.ok() || info.value.kind != FileKind::directory) {
    ::CloseHandle(handle);
    return info.ok() ? HostResult<int>::failure(HostError::notADirectory)
                     : HostResult<int>::failureOf(info);
  }
  return HostResult<int>::success(adopt(handle, std::move(path.value), true));
}

HostResult<FileInfo> WindowsFileSystem::statName(int dir, const std::string& name,
                                                 bool linkItself) {
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return HostResult<FileInfo>::failureOf(path);
  const std::optional<std::wstring> wide = wideName(name);
  if (!wide || !isOneComponent(*wide)) return statPath(path.value, linkItself);
  if (std::shared_ptr<const Listing> listing = listingOf(dir, true)) {
    const Listing::Entry* entry = listing->find(*wide);
    if (entry == nullptr) return HostResult<FileInfo>::failure(HostError::notFound);
    if (!entry->reparsePoint) return HostResult<FileInfo>::success(entry->info);
    return statPath(path.value, linkItself);  // what a link reaches is not listed
  }
  HostResult<FileInfo> info = statPath(path.value, linkItself);
  if (info.ok() && !spelledAsOnDisk(dir, *wide, path.value))
    return HostResult<FileInfo>::failure(HostError::notFound);
  return info;
}

HostResult<FileInfo> WindowsFileSystem::statAt(int dir, const std::string& name) {
  return statName(dir, name, false);
}

HostResult<FileInfo> WindowsFileSystem::statEntryAt(int dir, const std::string& name) {
  return statName(dir, name, true);
}

HostResult<std::vector<std::string>> WindowsFileSystem::readDirectory(int dir) {
  using Names = HostResult<std::vector<std::string>>;
  std::shared_ptr<const Listing> listing = listingOf(dir, true);
  if (!listing) {
    HostResult<std::wstring> path = directoryPath(dir);
    if (!path.ok()) return Names::failureOf(path);
    HostResult<std::shared_ptr<const Listing>> read = readListing(path.value);
    if (!read.ok()) return Names::failureOf(read);
    listing = std::move(read.value);
  }
  std::vector<std::string> names;
  names.reserve(listing->entries.size());
  for (const Listing::Entry& entry : listing->entries) names.push_back(utf8Name(entry.name));
  return Names::success(std::move(names));
}

HostResult<OpenedDescriptor> WindowsFileSystem::openForReading(int dir, const std::string& name) {
  using Opened = HostResult<OpenedDescriptor>;
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return Opened::failureOf(path);
  // The kind first, on a handle that reads nothing; only a regular file is
  // then opened for reading, through that same handle, so the name cannot
  // be swapped in between.
  HANDLE held =
      openPath(path.value, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (held == INVALID_HANDLE_VALUE) return refusedWithLastError<OpenedDescriptor>();
  const std::optional<std::wstring> wide = wideName(name);
  if (wide && isOneComponent(*wide) && !spelledAsOnDisk(dir, *wide, path.value)) {
    ::CloseHandle(held);
    return Opened::failure(HostError::notFound);
  }
  HostResult<FileInfo> info = describe(held, false);
  if (!info.ok()) {
    ::CloseHandle(held);
    return Opened::failureOf(info);
  }
  if (info.value.kind != FileKind::regular) {
    return Opened::success(OpenedDescriptor{adopt(held, std::wstring()), info.value});
  }
  HANDLE file = ::ReOpenFile(held, GENERIC_READ, kShareAll, 0);
  const Opened refused = refusedWithLastError<OpenedDescriptor>();
  ::CloseHandle(held);
  if (file == INVALID_HANDLE_VALUE) return refused;
  return Opened::success(OpenedDescriptor{adopt(file, std::wstring()), info.value});
}

HostResult<OpenedDescriptor> WindowsFileSystem::createExclusive(int dir, const std::string& name) {
  using Opened = HostResult<OpenedDescriptor>;
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return Opened::failureOf(path);
  noteNamesChanged(dir);
  // CREATE_NEW never follows a link and refuses any name that exists.
  // Others may read it and rename it (so a second run reaches its lock and
  // is refused there, as on every host), but never write it.
  // Its access list is its own until giveOwnership: only this user may
  // open it meanwhile.
  OwnerOnlySecurity ownerOnly;
  if (ownerOnly.attributes() == nullptr) return refusedWithLastError<OpenedDescriptor>();
  HANDLE handle =
      ::CreateFileW(extended(path.value).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, ownerOnly.attributes(), CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refusedWithLastError<OpenedDescriptor>();
  HostResult<FileInfo> info = describe(handle, true);
  if (!info.ok()) {
    ::CloseHandle(handle);
    return Opened::failureOf(info);
  }
  // The path stays with the handle, for giveOwnership.
  return Opened::success(OpenedDescriptor{adopt(handle, std::move(path.value)), info.value});
}

HostStatus WindowsFileSystem::checkWritable(int dir, const std::string& name) {
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return HostStatus::failureOf(path);
  const DWORD attributes = ::GetFileAttributesW(extended(path.value).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return refusedWithLastError<Done>();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return HostStatus::failure(HostError::accessDenied);
  // What the file's access list allows shows only by asking for it; the
  // handle writes nothing and is closed at once. A process that holds the
  // file open without sharing it does not make it read-only: the rename
  // decides then.
  HANDLE handle = openPath(path.value, FILE_WRITE_DATA, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION) return HostStatus::success({});
    return refusedWithLastError<Done>();
  }
  ::CloseHandle(handle);
  return HostStatus::success({});
}

HostStatus WindowsFileSystem::lockExclusive(int fd) {
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostStatus::failure(HostError::badHandle);
  // Windows locks are binding on every reader, so the lock covers one byte
  // far beyond any data: a reader of the file reads it as ever, and a second
  // run, asking for the same byte, is refused at once.
  OVERLAPPED position = at(std::numeric_limits<std::uint64_t>::max() - 1);
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &position) != 0) {
    return HostStatus::success({});
  }
  return refusedWithLastError<Done>();
}

HostStatus WindowsFileSystem::giveOwnership(int fd, const FileOwnership* /*like*/) {
  // The file gives up its own access list for the one the folder passes on
  // to its files (an empty list of its own, open to inheritance), as the
  // old one had when it was made; Windows moves no owner from one file to
  // another. The old file was writable (checkWritable), so there is no
  // read-only attribute to pass on either.
  std::wstring path;
  {
    MutexLock lock(mutex_);
    const auto index = static_cast<std::size_t>(fd - kFirstHandle);
    if (fd < kFirstHandle || index >= slots_.size() || slots_[index].handle == nullptr)
      return HostStatus::failure(HostError::badHandle);
    if (slots_[index].listing) return HostStatus::failure(HostError::invalidArgument);
    path = slots_[index].path;
  }
  if (path.empty()) return HostStatus::failure(HostError::invalidArgument);  // not made here
  ACL none{};
  if (::InitializeAcl(&none, sizeof none, ACL_REVISION) == 0) return refusedWithLastError<Done>();
  std::wstring name = extended(path);
  const DWORD code =
      ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &none, nullptr);
  if (code == ERROR_SUCCESS) return HostStatus::success({});
  return refusedWith<Done>(code);
}

HostStatus WindowsFileSystem::syncFile(int fd) {
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostStatus::failure(HostError::badHandle);
  if (::FlushFileBuffers(handle) != 0) return HostStatus::success({});
  return refusedWithLastError<Done>();
}

HostStatus WindowsFileSystem::syncDirectory(int dir) {
  // The rename through the file's handle is not written through, so the
  // directory's names are flushed as on every host. That takes a handle
  // that may add files, which a run that made its new file there has.
  HostResult<std::wstring> path = directoryPath(dir);
  if (!path.ok()) return HostStatus::failureOf(path);
  HANDLE handle =
      openPath(path.value, FILE_ADD_FILE | SYNCHRONIZE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return refusedWithLastError<Done>();
  const BOOL flushed = ::FlushFileBuffers(handle);
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  // A file system that cannot flush a directory (FAT, some shares) keeps
  // its names as it can, as on every host.
  if (flushed != 0 || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED)
    return HostStatus::success({});
  return refusedWith<Done>(code);
}

HostStatus WindowsFileSystem::renameAt(int dir, const std::string& from, const std::string& to) {
  HostResult<std::wstring> source = pathOf(dir, from);
  if (!source.ok()) return HostStatus::failureOf(source);
  HostResult<std::wstring> target = pathOf(dir, to);
  if (!target.ok()) return HostStatus::failureOf(target);
  noteNamesChanged(dir);
  if (renameOverOpenTarget(source.value, target.value)) return HostStatus::success({});
  // One step that replaces the old name whole, and returns only once the
  // move is on the disk.
  if (::MoveFileExW(extended(source.value).c_str(), extended(target.value).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return HostStatus::success({});
  }
  return refusedWithLastError<Done>();
}

HostStatus WindowsFileSystem::removeAt(int dir, const std::string& name) {
  HostResult<std::wstring> path = pathOf(dir, name);
  if (!path.ok()) return HostStatus::failureOf(path);
  noteNamesChanged(dir);
  if (removeNameAtOnce(path.value)) return HostStatus::success({});
  if (::DeleteFileW(extended(path.value).c_str()) != 0) return HostStatus::success({});
  return refusedWithLastError<Done>();
}

HostResult<FileInfo> WindowsFileSystem::statOpen(int fd) {
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostResult<FileInfo>::failure(HostError::badHandle);
  return describe(handle, false);
}

HostResult<std::size_t> WindowsFileSystem::readAt(int fd, std::uint64_t offset,
                                                  std::span<char> buffer) {
  const std::size_t count = buffer.size();
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostResult<std::size_t>::failure(HostError::badHandle);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED position = at(offset + done);
    DWORD got = 0;
    if (::ReadFile(handle, buffer.data() + done, chunkOf(count - done), &got, &position) == 0) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return refusedWithLastError<std::size_t>();
    }
    if (got == 0) break;
    done += got;
  }
  return HostResult<std::size_t>::success(done);
}

HostResult<std::size_t> WindowsFileSystem::read(int fd, std::span<char> buffer) {
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostResult<std::size_t>::failure(HostError::badHandle);
  DWORD got = 0;
  if (::ReadFile(handle, buffer.data(), chunkOf(buffer.size()), &got, nullptr) == 0) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return HostResult<std::size_t>::success(0);
    return refusedWithLastError<std::size_t>();
  }
  return HostResult<std::size_t>::success(got);
}

HostResult<std::size_t> WindowsFileSystem::write(int fd, std::span<const char> data) {
  const std::size_t count = data.size();
  HANDLE handle = handleOf(fd);
  if (handle == nullptr) return HostResult<std::size_t>::failure(HostError::badHandle);
  // Stores everything it can; once some bytes are stored, a refusal of the
  // rest (a full disk) shows as a short count.
  std::size_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (::WriteFile(handle, data.data() + done, chunkOf(count - done), &put, nullptr) == 0) {
      if (done > 0) break;
      return refusedWithLastError<std::size_t>();
    }
    if (put == 0) break;
    done += put;
  }
  return HostResult<std::size_t>::success(done);
}

HostStatus WindowsFileSystem::close(int fd) {
  HANDLE handle = nullptr;
  {
    MutexLock lock(mutex_);
    const auto index = static_cast<std::size_t>(fd - kFirstHandle);
    if (fd < kFirstHandle || index >= slots_.size() || slots_[index].handle == nullptr) {
      return HostStatus::failure(HostError::badHandle);
    }
    handle = slots_[index].handle;
    slots_[index] = Slot{};
  }
  if (::CloseHandle(handle) != 0) return HostStatus::success({});
  return refusedWithLastError<Done>();
}

}  // namespace kembrix
