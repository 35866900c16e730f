#pragma once

namespace kembrix {

// The errno value that stands for a Windows error code, so the layers above
// the adapters see one kind of refusal on every host and give it the same
// error number: file and path not found ENOENT (the path resolver knows
// which component failed), access denied EACCES, a sharing or lock
// violation EWOULDBLOCK (another process holds the file), a full disk
// ENOSPC, a name Windows cannot hold ENOENT (no such name can exist), and
// everything without a row EACCES.
int errnoFromWindowsError(unsigned long windowsError);

// The errno for the calling thread's last Windows error.
int errnoFromLastError();

}  // namespace kembrix
