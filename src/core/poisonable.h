#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace orvexia {

// The text every poisoned lock reports.
inline constexpr const char* k_poisoned_lock_text = "poisoned lock: another task failed inside";

struct PoisonError {
    std::string text() const { return k_poisoned_lock_text; }
};

// A value behind a mutex that remembers when a holder died by a panic (the
// guard was destroyed while an exception was unwinding through it). Later
// lock() calls then fail, and callers skip their step instead of using a value
// that may be half-updated.
template <class T>
class Poisonable {
  public:
    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_lock_(other.exceptions_at_lock_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_lock_) {
                owner_->poisoned_.store(true);
            }
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

      private:
        friend class Poisonable;
        explicit Guard(Poisonable& owner)
            : owner_(&owner),
              lock_(owner.mutex_),
              exceptions_at_lock_(std::uncaught_exceptions()) {}
        Poisonable* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_lock_;
    };

    Poisonable() = default;
    explicit Poisonable(T value) : value_(std::move(value)) {}
    Poisonable(const Poisonable&) = delete;
    Poisonable& operator=(const Poisonable&) = delete;

    std::expected<Guard, PoisonError> lock() {
        Guard guard(*this);
        if (poisoned_.load())
            return std::unexpected(PoisonError{});
        return guard;
    }

    bool is_poisoned() const { return poisoned_.load(); }

  private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace orvexia
