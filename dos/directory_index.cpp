#include "dos/directory_index.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "dos/ascii.h"
#include "dos/cp437.h"

namespace kembrix {

namespace {
// Indexes no area holds any longer that stay for the next area.
constexpr std::size_t kIdleIndexesKept = 1;
// How often this thread waited for an index another thread was building.
thread_local std::uint64_t indexWaits = 0;
}  // namespace

std::uint64_t SharedIndexes::waitsOfThisThread() { return indexWaits; }

namespace {

// Orders two names by their bytes with A-Z folded to a-z, each byte taken
// as unsigned, as std::string orders bytes.
int compareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(toAsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(toAsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::vector<std::string> names) {
  std::size_t total = 0;
  for (const std::string& name : names) total += name.size();
  if (total > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  bytes_.reserve(total);
  entries_.reserve(names.size());
  for (const std::string& name : names) {
    entries_.push_back(
        {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(name.size())});
    bytes_ += name;
  }
  names = {};  // freed before the sort, which needs no more
  std::sort(entries_.begin(), entries_.end(), [this](const Entry& a, const Entry& b) {
    const int folded = compareFolded(nameOf(a), nameOf(b));
    return folded != 0 ? folded < 0 : nameOf(a) < nameOf(b);
  });
}

std::string_view DirectoryIndex::nameOf(const Entry& entry) const {
  return std::string_view(bytes_).substr(entry.offset, entry.size);
}

DirectoryIndex::Match DirectoryIndex::matchOf(std::string_view spelling) const {
  auto first = std::lower_bound(entries_.begin(), entries_.end(), spelling,
                                [this](const Entry& entry, std::string_view s) {
                                  return compareFolded(nameOf(entry), s) < 0;
                                });
  if (first == entries_.end() || compareFolded(nameOf(*first), spelling) != 0) return {};
  // The group is in byte order: the exact spelling, if there, is found by
  // its bytes among the names equal to it without regard to case.
  for (auto same = first; same != entries_.end(); ++same) {
    const std::string_view name = nameOf(*same);
    if (name == spelling) return {name, true};
    if (name > spelling || compareFolded(name, spelling) != 0) break;
  }
  return {nameOf(*first), false};
}

std::optional<std::string> DirectoryIndex::search(const std::string& dosName) const {
  // The exact bytes win, then the exact UTF-8 form, then the first name in
  // byte order that matches either without regard to case.
  Match best = matchOf(dosName);
  if (!best.exact && holdsHighBytes(dosName)) {
    Match utf8 = matchOf(cp437NameToUtf8(dosName));
    if (utf8.name && (utf8.exact || !best.name || *utf8.name < *best.name)) best = utf8;
  }
  if (!best.name) return std::nullopt;
  return std::string(*best.name);
}

SharedIndexes::Hold::Hold(SharedIndexes* owner, std::string hostPath, std::shared_ptr<Slot> slot)
    : owner_(owner), hostPath_(std::move(hostPath)), slot_(std::move(slot)) {}

SharedIndexes::Hold::Hold(Hold&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      hostPath_(std::move(other.hostPath_)),
      slot_(std::move(other.slot_)) {}

SharedIndexes::Hold& SharedIndexes::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    hostPath_ = std::move(other.hostPath_);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

SharedIndexes::Hold::~Hold() { release(); }

void SharedIndexes::Hold::release() {
  if (owner_ == nullptr) return;
  slot_.reset();
  owner_->release(hostPath_);
  owner_ = nullptr;
}

const DirectoryIndex& SharedIndexes::Hold::index(
    const std::function<std::vector<std::string>()>& readNames) {
  // The slot's lock is held while the directory is read: the other holders
  // wait for that one read rather than make their own.
  if (!slot_->mutex.tryLock()) {
    ++indexWaits;
    slot_->mutex.lock();
  }
  MutexLock lock(slot_->mutex, std::adopt_lock);
  if (!slot_->index) {
    slot_->index = std::make_shared<const DirectoryIndex>(readNames());
    owner_->noteBuilt();
  }
  return *slot_->index;
}

SharedIndexes::Hold SharedIndexes::hold(const std::string& hostPath) {
  MutexLock lock(mutex_);
  Claims& claims = claims_[hostPath];
  if (!claims.slot) claims.slot = std::make_shared<Slot>();
  ++claims.holders;
  return Hold(this, hostPath, claims.slot);
}

void SharedIndexes::release(const std::string& hostPath) {
  MutexLock lock(mutex_);
  auto released = claims_.find(hostPath);
  if (released == claims_.end() || --released->second.holders > 0) return;
  released->second.releasedAt = ++releases_;
  // Of the indexes no area holds, only the latest let go stay.
  std::size_t idle = 0;
  for (const auto& [path, claims] : claims_) idle += claims.holders == 0 ? 1 : 0;
  while (idle > kIdleIndexesKept) {
    auto oldest = claims_.end();
    for (auto it = claims_.begin(); it != claims_.end(); ++it) {
      if (it->second.holders == 0 &&
          (oldest == claims_.end() || it->second.releasedAt < oldest->second.releasedAt)) {
        oldest = it;
      }
    }
    claims_.erase(oldest);
    --idle;
  }
}

void SharedIndexes::noteBuilt() {
  MutexLock lock(mutex_);
  ++built_;
}

std::size_t SharedIndexes::built() const {
  MutexLock lock(mutex_);
  return built_;
}

std::size_t SharedIndexes::alive() const {
  MutexLock lock(mutex_);
  return claims_.size();
}

}  // namespace kembrix
