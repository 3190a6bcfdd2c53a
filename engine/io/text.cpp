/*
 * Converts between wide text and UTF-8 with one encoder and one decoder, which differ per caller
 * only in the callback that handles bad input. The UTF-8 pair and the check share them with the
 * file name pair: the former put U+FFFD in place of bad input or note it, the latter carry bad
 * bytes through as lone surrogates. Both loops go on after bad input, so one fault never loses the
 * rest of the text.
 */
#include "engine/io/text.h"

namespace parcella {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, whose upper bits 0x3D and lower ten bits 0x200 give the pair
      // D83D DE00.
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// Encodes UTF-16 or UTF-32 text as UTF-8. A lone surrogate goes to
// `lone(out, unit)`.
template <class Lone>
std::string Encode(std::wstring_view text, Lone lone) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // Pairs were joined above, so a surrogate still here has no partner.
    if (c >= 0xD800 && c <= 0xDFFF) {
      lone(out, c);
    } else {
      AppendUtf8(out, c > 0x10FFFF ? kReplacement : c);
    }
  }
  return out;
}

// Decodes UTF-8. Each run of bytes that is not valid UTF-8 (a stray byte,
// a sequence cut short, an overlong or surrogate form) goes to
// `invalid(out, run)`.
template <class Invalid>
std::wstring Decode(std::string_view text, Invalid invalid) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t min = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
      invalid(out, text.substr(i, 1));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // A sequence cut short gives up only its lead byte, so the byte that broke it is read
      // afresh: E2 41 yields one bad byte, then "A". A complete but forbidden sequence such as ED
      // A0 80 goes as one run.
      const std::size_t end = ok ? j : i + 1;
      invalid(out, text.substr(i, end - i));
      i = end;
      continue;
    }
    AppendWide(out, c);
    i = j;
  }
  return out;
}

// Undecodable bytes of a file name, 0x80 to 0xFF, as U+DC80 to U+DCFF. No
// valid UTF-8 decodes to a lone surrogate, so the way back is unambiguous.
constexpr char32_t kEscapeBase = 0xDC00;

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  return Encode(text, [](std::string& out, char32_t) { AppendUtf8(out, kReplacement); });
}

std::wstring FromUtf8(std::string_view text) {
  return Decode(text, [](std::wstring& out, std::string_view) { AppendWide(out, kReplacement); });
}

bool IsUtf8(std::string_view text) {
  bool valid = true;
  Decode(text, [&valid](std::wstring&, std::string_view) { valid = false; });
  return valid;
}

std::wstring FromNativeName(std::string_view bytes) {
  return Decode(bytes, [](std::wstring& out, std::string_view run) {
    // Bytes below 0x80 always decode, so a run holds only 0x80 to 0xFF and each lands in U+DC80 to
    // U+DCFF.
    for (const char b : run) out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(b));
  });
}

std::string ToNativeName(std::wstring_view name) {
  return Encode(name, [](std::string& out, char32_t c) {
    // Other lone surrogates stand for no byte and become U+FFFD, so such a name does not survive
    // the round trip.
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else {
      AppendUtf8(out, kReplacement);
    }
  });
}

}  // namespace parcella
