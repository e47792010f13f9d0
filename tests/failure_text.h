#pragma once
// What a call that raises the libraries' Failure (base/failure.h) said.
#include "base/failure.h"

#include <functional>
#include <string>

// The text of the Failure f raised, or "" when it raised none.
inline std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const torvisk::Failure& e) {
    return e.what();
  }
  return {};
}
