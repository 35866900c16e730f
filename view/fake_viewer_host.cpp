/*
 * Answers the viewer's host calls from maps, strings and a key queue that a test fills in, and
 * collects output for it to inspect.
 */
#include "view/fake_viewer_host.h"

#include <algorithm>
#include <cstring>

namespace kembrix {

HostResult<std::size_t> StringSource::read(std::span<char> buffer) {
  // The limit is checked before a read and does not shorten one: with failAt 10 and pieces of 7,
  // two reads succeed and the third fails.
  if (failAt && at_ >= *failAt) return HostResult<std::size_t>::failure(HostError::ioError);
  // At the end of the bytes this is 0, so the end shows as a successful read of nothing.
  const std::size_t count = std::min({buffer.size(), piece_, bytes_.size() - at_});
  std::memcpy(buffer.data(), bytes_.data() + at_, count);
  at_ += count;
  return HostResult<std::size_t>::success(count);
}

HostResult<std::unique_ptr<ByteSource>> FakeViewerHost::openFile(const std::string& path) {
  using Opened = HostResult<std::unique_ptr<ByteSource>>;
  // A path entered in several places is refused as a directory first, then with its own error,
  // before its contents count.
  if (directories.contains(path)) return Opened::failure(HostError::isADirectory);
  if (auto refused = unreadable.find(path); refused != unreadable.end()) {
    return Opened::failure(refused->second);
  }
  auto found = files.find(path);
  if (found == files.end()) return Opened::failure(HostError::notFound);
  return Opened::success(std::make_unique<StringSource>(found->second));
}

std::optional<std::string> FakeViewerHost::environmentValue(const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

HostStatus FakeViewerHost::write(std::string_view bytes) {
  if (outputRefusal) return HostStatus::failure(*outputRefusal);
  output += bytes;
  return HostStatus::success(Done{});
}

std::optional<char> FakeViewerHost::Keys::waitForKey() {
  // An empty queue is not counted as an answered pause.
  if (host_.keys.empty()) return std::nullopt;
  const char key = host_.keys.front();
  host_.keys.pop_front();
  ++host_.pausesAnswered;
  return key;
}

}  // namespace kembrix
