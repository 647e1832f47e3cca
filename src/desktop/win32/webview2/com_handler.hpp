#pragma once
// A COM callback object for any of WebView2's handler interfaces (each has
// one method, Invoke): counted references, and QueryInterface answering only
// IUnknown and its own interface. Written by hand: MinGW has no WRL, whose
// helpers the SDK's own examples use.
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace ondaria {

template <class Interface, const IID& kIid, class... Args>
class ComHandler final : public Interface {
 public:
  using Callback = std::function<HRESULT(Args...)>;

  // A new handler holding one reference, the caller's.
  static Interface* make(Callback callback) { return new ComHandler(std::move(callback)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return callback_(args...); }

 private:
  explicit ComHandler(Callback callback) : callback_(std::move(callback)) {}
  ~ComHandler() = default;
  Callback callback_;
  std::atomic<ULONG> references_{1};
};

}  // namespace ondaria
