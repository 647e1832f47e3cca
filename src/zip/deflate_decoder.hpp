#pragma once
// Raw Deflate decoding of one entry at a time, streamed: input as it is read,
// output into whatever buffer the caller has. ISA-L underneath, over twice
// zlib's speed on ordinary data; its state is about 90 KiB, so one decoder
// serves entry after entry.
#include <cstddef>
#include <memory>
#include <span>

struct inflate_state;

namespace ondaria {

class DeflateDecoder {
 public:
  DeflateDecoder();
  DeflateDecoder(const DeflateDecoder&) = delete;
  DeflateDecoder& operator=(const DeflateDecoder&) = delete;
  ~DeflateDecoder();

  // Starts a new stream; input given before is dropped.
  void restart();
  // The next compressed bytes; they must stay put until needs_input().
  void give(std::span<const std::byte> input);
  bool needs_input() const;

  struct Step {
    std::size_t produced = 0;
    bool finished = false;  // the final block is decoded and all of it delivered
    bool damaged = false;   // not Deflate data: nothing more will come
  };
  // Decodes into `out` until it is full, the input runs out or the stream ends.
  Step decode(std::span<std::byte> out);

 private:
  std::unique_ptr<inflate_state> state_;
};

}  // namespace ondaria
