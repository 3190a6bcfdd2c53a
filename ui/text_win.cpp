/*
 * Builds the dialog font and reads or measures control text, the latter in a temporary device
 * context.
 */
#include "ui/text_win.h"

namespace parcella {
namespace {

constexpr int kFontPoints = 8;
constexpr const wchar_t* kFontFace = L"Tahoma";

}  // namespace

unique_hfont DialogFont(UINT dpi) {
  LOGFONTW font{};
  // A negative height sets the character height without internal leading; 8 pt at 96 DPI is 10.67,
  // rounded to -11.
  font.lfHeight = -::MulDiv(kFontPoints, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  ::wcscpy_s(font.lfFaceName, kFontFace);
  return unique_hfont(::CreateFontIndirectW(&font));
}

std::wstring WindowText(HWND window) {
  // The extra character makes room for the terminator; the text is then cut to the count really
  // copied, 0 on failure.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::optional<SIZE> TextExtent(HWND control, HFONT font, const std::wstring& text) {
  const WindowDc dc(control);
  if (!dc) return std::nullopt;
  // Declared after dc, so the old font returns before the context is released.
  const SelectedObject selected(dc.get(), font);
  SIZE extent{};
  TEXTMETRICW metrics{};
  const bool measured = ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent) &&
                        ::GetTextMetricsW(dc.get(), &metrics);
  if (!measured) return std::nullopt;
  return SIZE{extent.cx + 1, metrics.tmHeight};
}

std::optional<SIZE> TextSize(HWND label, HFONT font) { return TextExtent(label, font, WindowText(label)); }

}  // namespace parcella
