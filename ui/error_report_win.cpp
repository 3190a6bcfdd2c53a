#include "ui/error_report_win.h"

#include "engine/io/file_system.h"
#include "ui/dialog_service.h"
#include "ui/message_box_win.h"
#include "texts/texts.h"

namespace parcella {
namespace {

constexpr const wchar_t* kCaption = L"Parcella";

void ShowText(HWND owner, const wchar_t* text) noexcept {
  try {
    MessageBoxRequest request;
    request.caption = kCaption;
    request.text = text;
    request.icon = BoxIcon::Error;
    request.buttons = BoxButtons::Ok;
    ShowMessageBox(owner, request);
  } catch (...) {
    // The request could not be built (out of memory): the system's box
    // needs no memory of ours.
    ::MessageBoxW(owner, text, kCaption, MB_OK | MB_ICONERROR);
  }
}

}  // namespace

std::wstring ErrorReportText(const std::exception& error) {
  return ErrorReportText(DescribeError(error));
}

void ShowErrorReport(HWND owner, const std::exception& error) noexcept {
  std::wstring text;
  try {
    text = ErrorReportText(error);
  } catch (...) {
    // Building the text failed (out of memory); say something all the same.
    ShowText(owner, TextPointer(CurrentTextLanguage(), Tx::OutOfMemory));  // allocates nothing
    return;
  }
  ShowText(owner, text.c_str());
}

void ShowCurrentErrorReport(HWND owner) noexcept {
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    ShowErrorReport(owner, error);
  } catch (...) {
    ShowText(owner, TextPointer(CurrentTextLanguage(), Tx::UnknownError));
  }
}

}  // namespace parcella
