/*
 * Subclasses an edit control so that its messages reach OnMessage before the control's own
 * handling. Typed printable characters and pastes pass only if Accepts finds the resulting text
 * valid, while SetText and Restore set text without that test. taken_ is refreshed when text is
 * set or focus arrives, not by typing, so Escape can undo an edit.
 */
#include "ui/size_field_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>

#include "ui/size_field.h"
#include "ui/text_win.h"

namespace parcella {
namespace {

constexpr UINT_PTR kSubclassId = 1;

}  // namespace

SizeField::~SizeField() {
  // WM_NCDESTROY clears field_, so the subclass is removed here only while the control still
  // exists.
  if (field_ != nullptr) ::RemoveWindowSubclass(field_, &SizeField::Proc, kSubclassId);
}

void SizeField::Attach(HWND field) {
  field_ = field;
  ::SendMessageW(field_, EM_SETLIMITTEXT, 12, 0);
  ::SetWindowSubclass(field_, &SizeField::Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

std::wstring SizeField::Text() const { return WindowText(field_); }

void SizeField::SetText(const std::wstring& text) { ::SetWindowTextW(field_, text.c_str()); }

void SizeField::SelectAll() { ::SendMessageW(field_, EM_SETSEL, 0, -1); }

void SizeField::Restore() {
  // Setting the text re-enters OnMessage, which assigns taken_, so a copy supplies both the text
  // and the caret position.
  const std::wstring taken = taken_;
  ::SetWindowTextW(field_, taken.c_str());
  const auto end = static_cast<LPARAM>(taken.size());
  ::SendMessageW(field_, EM_SETSEL, static_cast<WPARAM>(end), end);
}

LRESULT CALLBACK SizeField::Proc(HWND field, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                 DWORD_PTR self) noexcept {
  // An exception leaving this noexcept callback would terminate the process, so the control's
  // default handling takes over instead.
  try {
    return reinterpret_cast<SizeField*>(self)->OnMessage(field, message, wparam, lparam);
  } catch (...) {
    return ::DefSubclassProc(field, message, wparam, lparam);
  }
}

LRESULT SizeField::OnMessage(HWND field, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CHAR: {
      const auto typed = static_cast<wchar_t>(wparam);
      if (typed == VK_ESCAPE) {
        Restore();
        return 0;
      }
      if (typed == L'\r' || typed == L'\n') return 0;  // Enter belongs to the default button
      // Backspace and the editing shortcuts (Ctrl+C, V, X, Z, A) arrive as
      // control characters; the edit control knows them.
      if (typed < L' ') break;
      if (!Accepts(std::wstring(1, typed))) {
        ::MessageBeep(MB_OK);
        return 0;
      }
      break;
    }
    case WM_PASTE: {
      if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(field)) return 0;
      std::wstring pasted;
      if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
          pasted = text;
          ::GlobalUnlock(data);
        }
      }
      ::CloseClipboard();
      // A number copied from elsewhere often brings blanks or a line end.
      const auto blank = [](wchar_t c) { return std::iswspace(c) != 0; };
      while (!pasted.empty() && blank(pasted.back())) pasted.pop_back();
      // Only the ends are trimmed: " 42" with a line end becomes "42", but "4 2" keeps its blank
      // and is refused by Accepts.
      pasted.erase(pasted.begin(), std::find_if_not(pasted.begin(), pasted.end(), blank));
      if (pasted.empty() || !Accepts(pasted)) {
        ::MessageBeep(MB_OK);
        return 0;
      }
      ::SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = ::DefSubclassProc(field, message, wparam, lparam);
      // Read after the control has handled the message, because until then it still holds the old
      // text.
      taken_ = WindowText(field);
      return result;
    }
    case WM_SETFOCUS:
      taken_ = WindowText(field);
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(field, &SizeField::Proc, kSubclassId);
      field_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(field, message, wparam, lparam);
}

// Builds the text the edit would leave: in "125" with the 2 selected, typing "-" gives "1-5",
// which is refused; with everything selected it gives "-", which is allowed.
bool SizeField::Accepts(const std::wstring& typed) const {
  DWORD start = 0, end = 0;
  ::SendMessageW(field_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::wstring text = WindowText(field_);
  // Both offsets are held to start <= end <= size, since replace throws when start lies past the
  // end.
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::clamp<DWORD>(end, start, static_cast<DWORD>(text.size()));
  text.replace(start, end - start, typed);
  return IsSizeFieldText(text);
}

}  // namespace parcella
