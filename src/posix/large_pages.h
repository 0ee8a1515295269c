#pragma once
// Table memory mapped from the system, aligned to its large pages and advised to use them.
#include "platform/memory.h"

namespace bw::platform {

class PosixMemory final : public Memory {
 public:
  void* take(std::size_t bytes, bool large_pages) override;
  void give_back(void* block, std::size_t bytes, bool large_pages) noexcept override;
};

}  // namespace bw::platform
