// Fuzzes the word wrapper. Input: a width byte, an indent byte, then the text.
// Every line starts with the indent, keeps within the width unless it holds a
// single word, the words come out in order and unchanged, and no line could
// have taken the next word.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_utf8.h"
#include "report/render.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& out) {
  std::fprintf(stderr, "%s:\n%s\n", why, out.c_str());
  std::abort();
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < s.size();) {
    const fuzzutf8::Char c = fuzzutf8::next(s, i);
    if (c.valid && fuzzutf8::isSpace(c.cp)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(s.substr(i, c.len));
    }
    i += c.len;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t width = data[0] % 100;
  // Indents as the report uses them: blanks, possibly after a marker.
  std::string indent(data[1] % 9, ' ');
  if (data[1] & 0x80) indent.insert(0, ">");
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const std::string out = diag::wrap(text, width, indent);
  const std::vector<std::string> want = words(text);
  if (want.empty()) {
    if (!out.empty()) fail("blank text gave output", out);
    return 0;
  }
  if (!out.empty() && out.back() == '\n') fail("final line end", out);

  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = out.find('\n', start);
    const std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line.compare(0, indent.size(), indent) != 0) fail("line without the indent", out);
    std::vector<std::string> lineWords;
    std::string_view rest = std::string_view(line).substr(indent.size());
    while (true) {
      const std::size_t sp = rest.find(' ');
      const std::string_view w = rest.substr(0, sp);
      if (w.empty()) fail("empty word or doubled blank", out);
      lineWords.emplace_back(w);
      if (sp == std::string_view::npos) break;
      rest.remove_prefix(sp + 1);
    }
    if (line.size() > width && lineWords.size() > 1) fail("line over the width", out);
    lines.push_back(std::move(lineWords));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }

  std::size_t k = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::size_t used = indent.size();
    for (std::size_t j = 0; j < lines[l].size(); ++j, ++k) {
      if (k >= want.size() || lines[l][j] != want[k]) fail("words changed or reordered", out);
      used += (j > 0 ? 1 : 0) + lines[l][j].size();
    }
    // Greedy filling: the first word of the next line did not fit here.
    if (l + 1 < lines.size() && used + 1 + lines[l + 1][0].size() <= width)
      fail("a line broke early", out);
  }
  if (k != want.size()) fail("words lost", out);
  return 0;
}
