// A mutex that remembers that a holder ended abnormally: when an exception unwinds through a
// Guard, the mutex is marked poisoned for good. The mutex can still be taken; each caller
// decides what a poisoned mark means for it. Readers that change nothing take a ReadGuard,
// which shares the mutex and never poisons it. Thread-safe.
#ifndef ZORVANE_UTIL_POISON_MUTEX_H_
#define ZORVANE_UTIL_POISON_MUTEX_H_

#include <atomic>
#include <exception>
#include <shared_mutex>

namespace zorvane {

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& mutex) : mutex_(mutex), exceptions_(std::uncaught_exceptions()) {
      mutex_.mu_.lock();
    }
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) mutex_.poisoned_ = true;
      mutex_.mu_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // Whether a holder before this one ended abnormally.
    bool poisoned() const { return mutex_.poisoned_.load(); }

   private:
    PoisonMutex& mutex_;
    int exceptions_;
  };

  class ReadGuard {
   public:
    explicit ReadGuard(const PoisonMutex& mutex) : mutex_(mutex) { mutex_.mu_.lock_shared(); }
    ~ReadGuard() { mutex_.mu_.unlock_shared(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    bool poisoned() const { return mutex_.poisoned_.load(); }

   private:
    const PoisonMutex& mutex_;
  };

  bool poisoned() const { return poisoned_.load(); }

 private:
  mutable std::shared_mutex mu_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace zorvane

#endif  // ZORVANE_UTIL_POISON_MUTEX_H_
