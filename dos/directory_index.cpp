#include "dos/directory_index.h"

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

DirectoryIndex::DirectoryIndex(std::vector<std::string> names) {
  groups_.reserve(names.size());
  for (std::string& name : names) {
    auto [group, inserted] = groups_.try_emplace(foldAsciiCase(name), FoldedGroup{name});
    if (inserted) continue;
    if (!group->second.several) namesInGroups_.insert(group->second.first);
    group->second.several = true;
    if (name < group->second.first) group->second.first = name;
    namesInGroups_.insert(std::move(name));
  }
}

DirectoryIndex::Match DirectoryIndex::matchOf(const std::string& spelling) const {
  auto group = groups_.find(foldAsciiCase(spelling));
  if (group == groups_.end()) return {};
  const FoldedGroup& names = group->second;
  if (names.first == spelling) return {&names.first, true};
  if (names.several) {
    auto same = namesInGroups_.find(spelling);
    if (same != namesInGroups_.end()) return {&*same, true};
  }
  return {&names.first, false};
}

std::optional<std::string> DirectoryIndex::search(const std::string& dosName) const {
  // The exact bytes win, then the exact UTF-8 form, then the first name in
  // byte order that matches either without regard to case.
  Match best = matchOf(dosName);
  if (!best.exact && holdsHighBytes(dosName)) {
    Match utf8 = matchOf(cp437NameToUtf8(dosName));
    if (utf8.name != nullptr && (utf8.exact || best.name == nullptr || *utf8.name < *best.name)) {
      best = utf8;
    }
  }
  if (best.name == nullptr) return std::nullopt;
  return *best.name;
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
