#pragma once
// A rendered picture as a one-page PDF of its print size, width / dpi by
// height / dpi inches, so that a document places it at that size.
#include "io/image_file.h"

#include <string>

namespace torvisk {

// The longest side of a PDF page, in points (200 inches): the format's own
// limit, and what common readers take. A longer page is refused.
inline constexpr double kMaxPdfPagePoints = 14400;
// The page's refusal for a picture of width x height pixels at dpi (72 for
// 0) when a side passes kMaxPdfPagePoints, naming the least dpi that fits;
// empty when it fits.
std::string PdfPageRefusal(int width, int height, int dpi);

// Writes the picture whole or not at all (io/file_output.h), at dpi dots per
// inch (72 when dpi is 0: a pixel to a point). The picture is taken by value
// and let go of once the page holds it, so that it is not kept twice while
// the file is compressed. Raises Failure with a line naming the file.
void WritePicturePdf(const std::string& path, RgbImage image, int dpi);
// The same with the picture's coverage as the page's transparency.
void WritePicturePdf(const std::string& path, RgbaImage image, int dpi);

}  // namespace torvisk
