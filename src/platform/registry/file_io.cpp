// Capped whole-file reads and atomic replacement through a temporary file and rename(2).
#include "platform/registry/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace halvx::registry {
namespace {

// A null error pointer means the caller wants no text.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Closes the descriptor on every exit path.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int Get() const { return fd_; }
  // Hands the descriptor over without closing it, so a close whose result matters can be checked
  // by the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

ReadFileResult ReadFileCapped(const std::string& path, std::size_t maxBytes, std::string* contents,
                              std::string* error) {
  contents->clear();
  // A missing file is not an error: kMissing leaves *error untouched, as ENOENT and ENOTDIR also
  // do below.
  if (path.empty()) return ReadFileResult::kMissing;
  FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return ReadFileResult::kMissing;
    SetError(error, "cannot open '" + path + "': " + ErrnoText(err));
    return ReadFileResult::kFailed;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    SetError(error, "cannot examine '" + path + "': " + ErrnoText(errno));
    return ReadFileResult::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    SetError(error, "'" + path + "' is not a regular file");
    return ReadFileResult::kFailed;
  }
  // An early rejection without reading: with maxBytes 1000, a 1500-byte file returns kTooLarge at
  // once.
  if (static_cast<std::size_t>(info.st_size) > maxBytes) {
    SetError(error, "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes");
    return ReadFileResult::kTooLarge;
  }
  // Read until end of file rather than trusting the size: the file may change underneath, and
  // the cap must still hold.
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot read '" + path + "': " + ErrnoText(errno));
      contents->clear();
      return ReadFileResult::kFailed;
    }
    if (got == 0) break;
    // The cap is checked before appending: with maxBytes 20000, the first 16384 bytes fit, and a
    // second full read (32768 in all) returns kTooLarge with contents emptied.
    if (contents->size() + static_cast<std::size_t>(got) > maxBytes) {
      SetError(error, "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes");
      contents->clear();
      return ReadFileResult::kTooLarge;
    }
    contents->append(buffer, static_cast<std::size_t>(got));
  }
  return ReadFileResult::kOk;
}

HRESULT WriteFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
  if (path.empty()) {
    SetError(error, "no file name given");
    return E_FAIL;
  }
  const std::filesystem::path target(path);
  // create_directories succeeds without error when the folder already exists.
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      SetError(error, "cannot create folder '" + target.parent_path().string() + "': " + ec.message());
      return E_FAIL;
    }
  }
  // The temporary file sits beside the target, so rename stays within one filesystem; mkstemp
  // replaces the six X characters in place.
  std::string temp = path + ".tmpXXXXXX";
  FdGuard fd(::mkstemp(temp.data()));
  if (fd.Get() < 0) {
    SetError(error, "cannot create a temporary file beside '" + path + "': " + ErrnoText(errno));
    return E_FAIL;
  }
  // Removes the half-written temporary file; the guard still closes the descriptor unless it was
  // released.
  auto fail = [&](const std::string& what, int err) {
    ::unlink(temp.c_str());
    SetError(error, what + " '" + temp + "': " + ErrnoText(err));
    return E_FAIL;
  };
  std::size_t done = 0;
  // Loops on short writes and retries after EINTR until every byte is written.
  while (done < contents.size()) {
    const ssize_t put = ::write(fd.Get(), contents.data() + done, contents.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno);
    }
    done += static_cast<std::size_t>(put);
  }
  // mkstemp creates 0600; the files are shared configuration, readable by everyone.
  if (::fchmod(fd.Get(), 0644) != 0) return fail("cannot set the mode of", errno);
  // Flushed before the rename, so the new name never points at data still in the cache.
  if (::fsync(fd.Get()) != 0) return fail("cannot flush", errno);
  // Released first, so the guard does not close it a second time.
  if (::close(fd.Release()) != 0) return fail("cannot close", errno);
  // rename replaces an existing target in one step; on failure the old file stays as it was and
  // only the temporary file is removed.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    SetError(error, "cannot replace '" + path + "': " + ErrnoText(err));
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace halvx::registry
