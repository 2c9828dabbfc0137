#pragma once

#include <memory>
#include <utility>

namespace quorlen::async {

// Owned by an object (a screen, a state holder); callbacks wrapped with it do
// nothing once the owner is gone. Use it for plain callbacks (signals, GLib
// sources, dialog results); tasks use TaskScope.
class LifetimeToken {
 public:
  LifetimeToken() : alive_(std::make_shared<bool>(true)) {}
  ~LifetimeToken() { *alive_ = false; }
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  class Weak {
   public:
    explicit Weak(std::weak_ptr<bool> alive) : alive_(std::move(alive)) {}
    bool alive() const {
      auto a = alive_.lock();
      return a && *a;
    }

   private:
    std::weak_ptr<bool> alive_;
  };
  Weak weak() const { return Weak(alive_); }

  template <typename F>
  auto wrap(F f) const {
    return [weak = weak(), f = std::move(f)](auto&&... args) mutable {
      if (weak.alive()) f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<bool> alive_;
};

}  // namespace quorlen::async
