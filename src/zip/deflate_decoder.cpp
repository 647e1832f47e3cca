#include "zip/deflate_decoder.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ondaria {

DeflateDecoder::DeflateDecoder() : state_(std::make_unique<inflate_state>()) { restart(); }

DeflateDecoder::~DeflateDecoder() = default;

void DeflateDecoder::restart() {
  // Raw Deflate (no gzip or zlib wrapper) and no check of its own: the entry's CRC-32 is ours to check.
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_DEFLATE;
}

void DeflateDecoder::give(std::span<const std::byte> input) {
  state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(input.data()));
  state_->avail_in = static_cast<std::uint32_t>(input.size());
}

bool DeflateDecoder::needs_input() const { return state_->avail_in == 0; }

DeflateDecoder::Step DeflateDecoder::decode(std::span<std::byte> out) {
  if (state_->block_state == ISAL_BLOCK_FINISH) return Step{.finished = true};
  state_->next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), std::numeric_limits<std::uint32_t>::max()));
  state_->avail_out = room;
  const int status = isal_inflate(state_.get());
  const std::size_t produced = room - state_->avail_out;
  // Every failure of raw inflation is damaged data (bad block type, symbol or distance).
  if (status < 0) return Step{.produced = produced, .damaged = true};
  return Step{.produced = produced, .finished = state_->block_state == ISAL_BLOCK_FINISH};
}

}  // namespace ondaria
