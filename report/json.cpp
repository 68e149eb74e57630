// The JSON form of a Report. Support tools read these files with the usual
// JSON libraries, and reports of every edition must stay byte for byte the
// same: the bytes are those docs/report-format.md describes (HTML-safe
// escapes, shortest round-trip numbers, null for absent lists). Everything is appended into one buffer so a large report
// (a megabyte of customer text) costs one pass. The keys, their order and
// when each is left out are the rows of report/fields.h.
#include "report/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <variant>

#include "report/fields.h"
#include "text/utf8.h"

namespace diag {
namespace {

// Indented writer: one member or element per line, two spaces per level.
class Writer {
 public:
  // `reportVersion`: the report's, whose form decides which rows are written.
  Writer(std::string& out, std::string reportVersion) : version(std::move(reportVersion)), out_(out) {}
  const std::string version;

  bool failed() const { return !bad_.empty(); }
  const std::string& badValue() const { return bad_; }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(std::string_view k) {
    item();
    appendJSONString(out_, k);
    out_ += ": ";
    afterKey_ = true;
  }

  void string(std::string_view s) {
    item();
    appendJSONString(out_, s);
  }
  void integer(int64_t v) {
    item();
    std::array<char, 24> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out_.append(buf.data(), res.ptr);
  }
  void boolean(bool b) {
    item();
    out_ += b ? "true" : "false";
  }
  void null() {
    item();
    out_ += "null";
  }
  void number(double v) {
    item();
    if (!appendJSONNumber(out_, v) && bad_.empty()) {
      bad_ = std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf");
      out_ += '0';  // keeps the text well-formed; the whole result is discarded
    }
  }

 private:
  std::string& out_;
  int depth_ = 0;
  bool first_ = true;    // nothing written yet at the current level
  bool afterKey_ = false;
  std::string bad_;

  // Starts a value: after a key it follows on the same line; otherwise it is
  // a new member or element on its own line.
  void item() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    first_ = false;
  }
  void open(char c) {
    item();
    out_ += c;
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    if (!first_) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }
    out_ += c;
    first_ = false;
  }
};

template <class R>
void writeFields(Writer& w, const R& record);

// One value in the form its type gives it.
template <class T>
void writeValue(Writer& w, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    w.integer(value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.number(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (kIsList<T>) {
    if (!value.present()) return w.null();
    w.beginArray();
    for (const auto& item : value) writeValue(w, item);
    w.endArray();
  } else if constexpr (kIsOptional<T>) {
    if (!value) return w.null();
    writeValue(w, *value);
  } else {
    w.beginObject();
    writeFields(w, value);
    w.endObject();
  }
}

// The members of `record` its rows name, in their order.
template <class R>
void writeFields(Writer& w, const R& record) {
  for (const Field<R>& f : FieldsOf(record)) {
    if (!RowInVersion(f.since, w.version)) continue;  // a report read back from an older form
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          if (f.presence == Presence::Flattened) {
            if constexpr (Record<std::remove_cvref_t<decltype(value)>>) writeFields(w, value);
            return;
          }
          if (f.presence == Presence::WhenSet && IsUnset(value)) return;
          w.key(f.key);
          writeValue(w, value);
        },
        f.member);
  }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;  // beginning of the run of bytes copied unchanged
  auto flush = [&](std::size_t upTo) { out.append(text.data() + start, upTo - start); };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const Utf8Char c = DecodeUtf8(text, i);
      if (!c.valid) {
        flush(i);
        out += "\\ufffd";
        start = ++i;
      } else if (c.rune == 0x2028 || c.rune == 0x2029) {
        flush(i);
        out += c.rune == 0x2028 ? "\\u2028" : "\\u2029";
        i += c.size;
        start = i;
      } else {
        i += c.size;
      }
      continue;
    }
    if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
      ++i;
      continue;
    }
    flush(i);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    start = ++i;
  }
  flush(text.size());
  out += '"';
}

bool appendJSONNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  const double a = std::fabs(value);
  const bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  std::array<char, 64> buf{};
  char* first = buf.data();
  if (!exponent) {
    // Fixed notation from the shortest digits: to_chars' own fixed form may
    // print the exact binary value of a large number (123456789012345677877)
    // where the shortest digits padded with zeros (123456789012345680000)
    // are what readers expect.
    auto res = std::to_chars(first, buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string_view s(first, static_cast<std::size_t>(res.ptr - first));
    if (s[0] == '-') {
      out += '-';
      s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    if (es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    std::string digits;
    for (char c : s.substr(0, e))
      if (c != '.') digits += c;
    const int point = exp + 1;  // digits before the decimal point
    if (digits == "0") {
      out += '0';
    } else if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      out += digits;
      out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out += '.';
      out.append(digits, static_cast<std::size_t>(point));
    }
    return true;
  }
  auto res = std::to_chars(first, buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string s(first, res.ptr);
  // Exponents carry no leading zero: 1e-07 becomes 1e-7.
  const std::size_t e = s.find('e');
  std::size_t d = e + 2;
  while (d + 1 < s.size() && s[d] == '0') s.erase(d, 1);
  out += s;
  return true;
}

MaybeError EncodeReportJSON(const Report& report, std::string& out) {
  out.clear();
  Writer w(out, report.Version);
  writeValue(w, report);
  if (w.failed()) {
    out.clear();
    out.shrink_to_fit();
    return Error("json: unsupported value: " + w.badValue());
  }
  return std::nullopt;
}

}  // namespace diag
