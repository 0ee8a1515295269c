#pragma once
// What the operator can see or set that a failure was about, in a few words: the file and the
// system's reason, the port and what chose its device. Made where the failure is found, and
// carried with it to the line on standard error.
//
// A hint never costs a failure its number: words that cannot get the memory they need are left
// out, and copying a hint takes none.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace bw {

class Hint {
 public:
  Hint() = default;

  // Words of the program's own that last as long as it runs; they take no memory.
  static Hint fixed(std::string_view words) noexcept {
    Hint hint;
    hint.words_ = words;
    return hint;
  }
  // The words that `make` puts together; none when it cannot have the memory for them.
  template <typename Make>
  static Hint made(Make&& make) noexcept {
    try {
      auto text = std::make_shared<const std::string>(std::forward<Make>(make)());
      Hint hint;
      hint.words_ = *text;
      hint.held_ = std::move(text);
      return hint;
    } catch (...) {
      return {};
    }
  }

  std::string_view words() const noexcept { return words_; }
  bool empty() const noexcept { return words_.empty(); }

 private:
  std::shared_ptr<const std::string> held_;  // the made words, shared by every copy
  std::string_view words_;
};

}  // namespace bw
