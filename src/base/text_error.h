#pragma once
// The system's one error that carries only a constant text, such as
// "wersor(WK3D): Wektor zerowy". The text must outlive the exception: pass
// string literals only.
#include <exception>

namespace torvisk {

class TextError : public std::exception {
 public:
  explicit TextError(const char* text) noexcept : text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};

}  // namespace torvisk
