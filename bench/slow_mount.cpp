/*
 * Serves an existing directory again through libfuse, sleeping for a set time before each look-up,
 * attribute, open and listing call. Construction opens the source, mounts, then starts the thread
 * that runs the request loop; the callbacks reach the source descriptor and delay through FUSE's
 * private data. The namespace helper has to run before that, so that the serving threads start
 * inside the new namespace. Without KEMBRIX_BENCH_FUSE the constructor throws instead.
 */
#include "bench/slow_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#ifdef KEMBRIX_BENCH_FUSE
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>

#include <thread>
#include <vector>
#endif

namespace kembrix::bench {

bool makePrivateMountNamespace(std::string& why) {
  if (::geteuid() != 0) {
    why = "mounting needs root";
    return false;
  }
  // A new namespace inherits the propagation of its mounts, so without the recursive MS_PRIVATE a
  // later mount could still spread to the host.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = "no private mount namespace: " + std::generic_category().message(errno);
    return false;
  }
  return true;
}

#ifdef KEMBRIX_BENCH_FUSE

namespace {

// What every call of the file system reads: the source directory and the
// delay. FUSE hands it to each call through its private data.
struct Source {
  int fd = -1;
  std::chrono::microseconds delay{0};
};

Source& source() { return *static_cast<Source*>(fuse_get_context()->private_data); }

// A FUSE path ("/a/b") as a name below the source directory ("a/b").
const char* below(const char* path) { return path[1] == '\0' ? "." : path + 1; }

// Sleeps on the serving thread before the real call, so a look-up that fails costs the delay too.
void wait() { std::this_thread::sleep_for(source().delay); }

void* initialise(fuse_conn_info*, fuse_config* config) {
  // Every look-up goes to this file system (no name is remembered by the
  // kernel), and its answer carries the attributes: one request per look-up.
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->attr_timeout = 1;
  // FUSE takes this result as the private data of all later calls; returning null would break
  // source().
  return fuse_get_context()->private_data;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
  wait();
  return ::fstatat(source().fd, below(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int openFile(const char* path, fuse_file_info* info) {
  wait();
  const int fd = ::openat(source().fd, below(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  // The descriptor travels in fh, so reads need no path and no delay; releaseFile closes it.
  info->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int readFile(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* info) {
  const ssize_t got = ::pread(static_cast<int>(info->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int releaseFile(const char*, fuse_file_info* info) {
  ::close(static_cast<int>(info->fh));
  return 0;
}

int openDirectory(const char* path, fuse_file_info*) {
  wait();
  struct stat st {};
  if (::fstatat(source().fd, below(path), &st, 0) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  wait();
  const int fd = ::openat(source().fd, below(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  // On success the stream owns fd and closedir closes it; only a failure leaves it to be closed by
  // hand.
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return -errno;
  }
  while (const dirent* entry = ::readdir(stream)) {
    // Offset 0 makes libfuse gather the whole listing in one call, which is why the offset
    // argument goes unused.
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(stream);
  return 0;
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.init = initialise;
  ops.getattr = getAttributes;
  ops.open = openFile;
  ops.read = readFile;
  ops.release = releaseFile;
  ops.opendir = openDirectory;
  ops.readdir = readDirectory;
  return ops;
}

}  // namespace

struct SlowMount::Served {
  Source source;
  fuse* session = nullptr;
  fuse_loop_config* loop = nullptr;
  std::thread thread;
};

SlowMount::SlowMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
                     std::chrono::microseconds delay)
    : mountPoint_(mountPoint), served_(std::make_unique<Served>()) {
  // Only a base for the *at calls, so O_PATH is enough.
  served_->source.fd = ::open(source.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  served_->source.delay = delay;
  if (served_->source.fd < 0) throw std::runtime_error("cannot open " + source.string());
  std::vector<std::string> words{"kembrix_slow_fs", "-o", "ro"};
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  const fuse_operations ops = operations();
  served_->session = fuse_new(&args, &ops, sizeof ops, &served_->source);
  if (served_->session == nullptr || fuse_mount(served_->session, mountPoint.c_str()) != 0) {
    // A throwing constructor runs no destructor, so the session and descriptor are released here.
    if (served_->session != nullptr) fuse_destroy(served_->session);
    ::close(served_->source.fd);
    throw std::runtime_error("cannot mount the slow file system at " + mountPoint.string());
  }
  // Enough threads that every request waits its delay beside the others.
  served_->loop = fuse_loop_cfg_create();
  // At a 2,000 us delay one thread answers at most 500 calls a second, while 256 together can
  // reach 128,000.
  fuse_loop_cfg_set_max_threads(served_->loop, 2048);
  fuse_loop_cfg_set_idle_threads(served_->loop, 512);
  served_->thread =
      std::thread([served = served_.get()] { fuse_loop_mt(served->session, served->loop); });
}

SlowMount::~SlowMount() {
  // The exit flag alone does not wake threads waiting for a request; unmounting does, so it
  // precedes the join. Session, loop settings and descriptor stay in use until the join returns.
  fuse_exit(served_->session);
  fuse_unmount(served_->session);
  served_->thread.join();
  fuse_destroy(served_->session);
  fuse_loop_cfg_destroy(served_->loop);
  ::close(served_->source.fd);
}

bool slowMountBuilt() { return true; }

#else

// Completes the type, which the unique_ptr needs in order to be destroyed.
struct SlowMount::Served {};

SlowMount::SlowMount(const std::filesystem::path&, const std::filesystem::path& mountPoint,
                     std::chrono::microseconds)
    : mountPoint_(mountPoint) {
  throw std::runtime_error("built without libfuse3");
}

SlowMount::~SlowMount() = default;

bool slowMountBuilt() { return false; }

#endif

}  // namespace kembrix::bench
