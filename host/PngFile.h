// 8-bit RGB PNG files through libpng: rows top to bottom, three bytes (red,
// green, blue) per pixel. Shared by the host tool's screenshots and the tests'
// golden images. False, with libpng's reason in error, on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vqhost {

bool WriteRgbPng(std::string const& path, int width, int height, uint8_t const* pixels, std::string& error);
bool ReadRgbPng(std::string const& path, int& width, int& height, std::vector<uint8_t>& pixels, std::string& error);

}  // namespace vqhost
