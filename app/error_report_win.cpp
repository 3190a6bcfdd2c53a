/*
 * Shows exceptions to the user in a modal error box. A caught exception goes through the text
 * builder, and a fixed message stands in when building that text throws, so the noexcept functions
 * let nothing escape.
 */
#include "app/error_report_win.h"

#include "engine/file_system.h"

namespace parcella {
namespace {

constexpr const wchar_t* kTitle = L"Parcella";

void ShowText(HWND owner, const wchar_t* text) noexcept {
  ::MessageBoxW(owner, text, kTitle, MB_OK | MB_ICONERROR);
}

}  // namespace

std::wstring ErrorReportText(const std::exception& error) {
  std::wstring text = DescribeError(error);
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

void ShowErrorReport(HWND owner, const std::exception& error) noexcept {
  try {
    ShowText(owner, ErrorReportText(error).c_str());
  } catch (...) {
    // Building the text failed (out of memory); say something all the same.
    ShowText(owner, L"Nicht genügend Arbeitsspeicher.");
  }
}

void ShowCurrentErrorReport(HWND owner) noexcept {
  // Finds an exception only while a catch handler is active; otherwise it is null and no box
  // appears.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    ShowErrorReport(owner, error);
  } catch (...) {
    ShowText(owner, L"Unbekannter Fehler.");
  }
}

}  // namespace parcella
