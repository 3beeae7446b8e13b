// UniqueFd: sole owner of one file descriptor, closed on destruction. Thread-compatible.
#ifndef ZORVANE_PLATFORM_PROCESS_UNIQUE_FD_H_
#define ZORVANE_PLATFORM_PROCESS_UNIQUE_FD_H_

#include <unistd.h>

#include <utility>

namespace zorvane::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  // The source is left at -1, so its destructor closes nothing and the descriptor keeps one owner.
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // The number is handed to the caller, and this object will no longer close it.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace zorvane::platform

#endif  // ZORVANE_PLATFORM_PROCESS_UNIQUE_FD_H_
