// SPDX-License-Identifier: MIT
// libpng's error and warning callbacks as the host uses them: an error's
// message is kept for the HostError that follows the longjmp; warnings are
// not shown. Shared by the PNG
// writer (png_io.cpp) and the background reader (background.cpp).
#pragma once

#include <png.h>

#include <cstdio>

namespace km::host {

struct PngErrorText {
  char text[200] = "";
};

inline void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

inline void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace km::host
