// A mutex that remembers that a holder ended abnormally: when an exception unwinds through a
// Guard, the mutex is marked poisoned for good. The mutex can still be taken; each caller
// decides what a poisoned mark means for it. Thread-safe.
#ifndef ZORVANE_INGEST_POISON_MUTEX_H_
#define ZORVANE_INGEST_POISON_MUTEX_H_

#include <atomic>
#include <exception>
#include <mutex>

namespace zorvane::ingest {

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

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace zorvane::ingest

#endif  // ZORVANE_INGEST_POISON_MUTEX_H_
