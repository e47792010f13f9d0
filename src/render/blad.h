#pragma once
// The warning boxes captioned "BLAD" ("error") that report failures of the
// window system while binding or releasing the OpenGL context.
namespace torvisk {

// Every such box goes through ShowBlad; the window installs a toolkit box,
// tests a recorder.
using BladHandler = void (*)(const char* text);

void ShowBlad(const char* text);
// Returns the previous handler. The default writes "BLAD: <text>" to stderr.
BladHandler SetBladHandler(BladHandler handler);

}  // namespace torvisk
