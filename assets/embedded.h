// Files carried inside the program image.
#pragma once

#include <cstddef>
#include <span>

namespace assets {

// assets/logo.png.
std::span<const unsigned char> LogoPng();

// The built-in fallback sans family (normal and bold faces), used when the
// system's DejaVu files are missing.
std::span<const unsigned char> FallbackSansRegular();
std::span<const unsigned char> FallbackSansBold();

}  // namespace assets
