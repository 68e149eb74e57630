// Accessors for the bytes that the build embeds (see cmake/Embed.cmake).
#include "assets/embedded.h"

extern "C" {
// Each pair marks a file's first byte and the byte just past its last. They must be declared as
// arrays: a pointer declaration would read the file's first bytes as an address.
extern const unsigned char hopwise_logo_png_begin[], hopwise_logo_png_end[];
extern const unsigned char hopwise_sans_regular_begin[], hopwise_sans_regular_end[];
extern const unsigned char hopwise_sans_bold_begin[], hopwise_sans_bold_end[];
}

namespace assets {

namespace {
// The span views the program's own static data, so nothing is copied or freed.
std::span<const unsigned char> between(const unsigned char* b, const unsigned char* e) {
  return {b, static_cast<std::size_t>(e - b)};
}
}  // namespace

std::span<const unsigned char> LogoPng() {
  return between(hopwise_logo_png_begin, hopwise_logo_png_end);
}
std::span<const unsigned char> FallbackSansRegular() {
  return between(hopwise_sans_regular_begin, hopwise_sans_regular_end);
}
std::span<const unsigned char> FallbackSansBold() {
  return between(hopwise_sans_bold_begin, hopwise_sans_bold_end);
}

}  // namespace assets
