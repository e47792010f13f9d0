/*
 * Copies a picture's bytes into a cairo image surface, then paints that surface on a PDF page that
 * streams into an OutputFile. Both WritePicturePdf overloads check the buffer's size, convert the
 * pixels through PixelsOf, drop their copy and hand the surface to WritePage. Errors travel two
 * ways: cairo's own through its status, a failed write through OutputFile, which raises it in
 * Commit. Until Commit renames the temporary, an existing target stays as it was.
 */
#include "figure/picture_pdf.h"

#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted.h"
#include "io/file_output.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace torvisk {

namespace {

// One deleter with an overload for each handle. cairo's create functions return an object in an
// error state rather than null, so the code tests statuses, not pointers.
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

cairo_status_t ToFile(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The picture in cairo's own pixel order (native-endian 32-bit words,
// alpha premultiplied), filled row by row from the picture's bytes.
template <class FillRow>
Surface PixelsOf(int width, int height, bool alpha, FillRow fill) {
  Surface s(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
  // A failed surface has no pixel data to fill; it is returned as it is and WritePage reports it.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s.get());
  unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  // The stride is in bytes and may exceed the row's pixels, so rows are found through it. The
  // product is taken in size_t because a large picture's offset can pass the range of int.
  for (int y = 0; y < height; ++y) fill(y, reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
  cairo_surface_mark_dirty(s.get());
  return s;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw Failure("Cannot save " + Quoted(path) + ": " + why);
}

void WritePage(const std::string& path, Surface pixels, int width, int height, int dpi) {
  // Tested before the file is opened, so a refused page creates no temporary.
  if (const std::string refusal = PdfPageRefusal(width, height, dpi); !refusal.empty())
    throw Failure("Cannot write " + Quoted(path) + ": " + refusal);
  if (cairo_surface_status(pixels.get()) != CAIRO_STATUS_SUCCESS)
    refuse(path, std::string("no memory for the page's picture (") +
                     cairo_status_to_string(cairo_surface_status(pixels.get())) + ")");
  // At 300 dpi a pixel is 0.24 points, so 3000 pixels make 720 points, or 10 inches.
  const double pointsPerPixel = 72.0 / (dpi > 0 ? dpi : 72);
  // Declared outside the block below so that it outlives the page, which writes to it through
  // ToFile until it is finished.
  OutputFile file;
  file.Open(path);
  {
    Surface page(cairo_pdf_surface_create_for_stream(ToFile, &file, width * pointsPerPixel, height * pointsPerPixel));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(page.get()));
    cairo_scale(cr.get(), pointsPerPixel, pointsPerPixel);
    cairo_set_source_surface(cr.get(), pixels.get(), 0, 0);
    // The picture's own pixels, not smoothed over by the reader.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
    // Drawing errors stay with the context, so they are read before it is let go of.
    const cairo_status_t drawn = cairo_status(cr.get());
    cr.reset();
    // Finishing writes out the rest of the PDF, so the surface's status counts only after it, and
    // Commit must come later still.
    cairo_surface_finish(page.get());
    const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : cairo_surface_status(page.get());
    // A failed write is the file's to report, with its real reason.
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
      refuse(path, std::string("the PDF could not be made (") + cairo_status_to_string(status) + ")");
  }
  file.Commit();
}

void checkPixels(const std::string& path, int width, int height, std::size_t bytes, std::size_t perPixel) {
  if (width > 0 && height > 0 && bytes == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * perPixel)
    return;
  refuse(path, "the picture is empty or its pixel data do not match its size");
}

}  // namespace

std::string PdfPageRefusal(int width, int height, int dpi) {
  const int perInch = dpi > 0 ? dpi : 72;
  const int side = std::max(width, height);
  if (side * 72.0 / perInch <= kMaxPdfPagePoints) return {};
  // Solves side * 72 / dpi <= 14400 for dpi, rounded up: 20000 pixels need 100, 20001 need 101.
  const int least = static_cast<int>(std::ceil(side * 72.0 / kMaxPdfPagePoints));
  return "a PDF page of " + std::to_string(width) + "x" + std::to_string(height) + " pixels at " +
         std::to_string(perInch) + " dots per inch would pass the " + FormatDigits(kMaxPdfPagePoints, 6) +
         " points (200 inches) a PDF page may have: give --dpi " + std::to_string(least) + " or more";
}

void WritePicturePdf(const std::string& path, RgbImage image, int dpi) {
  checkPixels(path, image.width, image.height, image.rgb.size(), 3);
  Surface pixels = PixelsOf(image.width, image.height, false, [&](int y, std::uint32_t* row) {
    const unsigned char* p = image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x, p += 3) row[x] = 0xff000000u | (p[0] << 16) | (p[1] << 8) | p[2];
  });
  // Taken now because the next line empties image.
  const int width = image.width, height = image.height;
  image = RgbImage{};
  WritePage(path, std::move(pixels), width, height, dpi);
}

void WritePicturePdf(const std::string& path, RgbaImage image, int dpi) {
  checkPixels(path, image.width, image.height, image.rgba.size(), 4);
  Surface pixels = PixelsOf(image.width, image.height, true, [&](int y, std::uint32_t* row) {
    const unsigned char* p = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
    for (int x = 0; x < image.width; ++x, p += 4) {
      const unsigned a = p[3];
      // Multiplies by the coverage, rounding to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
      // A channel of 255 gives exactly a, so no channel exceeds its alpha, as premultiplied pixels
      // require.
      const auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  });
  const int width = image.width, height = image.height;
  image = RgbaImage{};
  WritePage(path, std::move(pixels), width, height, dpi);
}

}  // namespace torvisk
