#pragma once
// The XXH3-128 of a file's bytes, fed in order as they pass: what a verified
// copy compares between its source and what its target reads back.
#include <xxhash.h>

#include <cstdint>
#include <memory>
#include <span>

namespace ondaria {

struct Digest {
  XXH128_hash_t hash;
  std::uint64_t length = 0;

  bool operator==(const Digest& other) const { return length == other.length && XXH128_isEqual(hash, other.hash); }
};

class ContentHash {
 public:
  ContentHash() : state_(XXH3_createState()) {
    if (state_) XXH3_128bits_reset(state_.get());
  }
  // False when there was no memory for it.
  bool ready() const { return state_ != nullptr; }
  void add(std::span<const std::byte> bytes) {
    XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
    length_ += bytes.size();
  }
  std::uint64_t length() const { return length_; }
  Digest digest() const { return Digest{XXH3_128bits_digest(state_.get()), length_}; }

 private:
  struct Free {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
  };
  std::unique_ptr<XXH3_state_t, Free> state_;
  std::uint64_t length_ = 0;
};

}  // namespace ondaria
