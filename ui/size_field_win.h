// The segment size field: an edit control of its window that keeps its text
// a whole number (IsSizeFieldText). What is typed or pasted that would make
// it anything else is refused with a beep; Enter is left to the window's
// default button; Escape gives the field back the value it last took, when
// it was set or gained the focus.
#pragma once

#include <windows.h>

#include <string>

namespace parcella {

class SizeField {
 public:
  SizeField() = default;
  // The field, if it still exists, goes back to the edit control's own
  // handling.
  ~SizeField();
  SizeField(const SizeField&) = delete;
  SizeField& operator=(const SizeField&) = delete;

  // Takes over `field`, once the window has made it: its length and what it
  // lets through.
  void Attach(HWND field);
  HWND hwnd() const noexcept { return field_; }

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  void SelectAll();
  // Back to the value the field last took, the caret at its end.
  void Restore();

 private:
  static LRESULT CALLBACK Proc(HWND field, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                               DWORD_PTR self) noexcept;
  LRESULT OnMessage(HWND field, UINT message, WPARAM wparam, LPARAM lparam);
  // Whether the text stays a whole number when `typed` replaces its
  // selection.
  bool Accepts(const std::wstring& typed) const;

  HWND field_ = nullptr;
  std::wstring taken_;  // what the field held when it last took its value
};

}  // namespace parcella
