#pragma once
// Holds one reference to a COM object and gives it back when it goes. MinGW
// has no WRL, and this is all of ComPtr the window needs.
#include <unknwn.h>

#include <utility>

namespace ondaria {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller already owns (a creation function's).
  static ComPtr adopt(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For a function that hands out a new reference.
  T** out() {
    reset();
    return &p_;
  }
  // The object's interface `I` (by its IID), or nothing when it has none.
  template <class I>
  ComPtr<I> as(const IID& iid) const {
    ComPtr<I> result;
    if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(result.out()));
    return result;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace ondaria
