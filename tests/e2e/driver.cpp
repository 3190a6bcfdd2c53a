// Drives a running Parcella.exe from outside, the way a user at the screen
// would: finds its message box or main window, reads and presses, closes.
//
//   parcella_e2e_driver box [seconds]    waits for a message box titled
//       "Parcella" and prints its text
//   parcella_e2e_driver ok [seconds]     presses that box's OK button and
//       waits until the box has gone
//   parcella_e2e_driver main [seconds]   waits until the main window is
//       shown and usable (not disabled behind a box)
//   parcella_e2e_driver close [seconds]  asks the main window to close
//
// Only windows of a process running Parcella.exe count. Exit status 0 when
// done, 1 when nothing suitable appeared in time, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

constexpr std::wstring_view kTitle = L"Parcella";
constexpr std::wstring_view kProgram = L"parcella.exe";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr int kStaticTextId = 0xFFFF;  // the text of a message box

std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view tail) {
  if (text.size() < tail.size()) return false;
  return _wcsicmp(std::wstring(text.substr(text.size() - tail.size())).c_str(),
                  std::wstring(tail).c_str()) == 0;
}

bool BelongsToProgram(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return false;
  wchar_t image[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  const bool known = QueryFullProcessImageNameW(process, 0, image, &length) != 0;
  CloseHandle(process);
  return known && EndsWithIgnoringCase(std::wstring_view(image, length), L"\\" + std::wstring(kProgram));
}

enum class Kind { Box, Main };

struct Search {
  Kind kind;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  if (!IsWindowVisible(window) || WindowText(window) != kTitle) return TRUE;
  const bool dialog = ClassName(window) == kDialogClass;
  if (dialog != (search.kind == Kind::Box) || !BelongsToProgram(window)) return TRUE;
  search.found = window;
  return FALSE;
}

HWND Find(Kind kind) {
  Search search{kind};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls for `ready` until the deadline; returns what it found last.
template <typename Ready>
HWND WaitFor(Kind kind, double seconds, Ready ready) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    HWND window = Find(kind);
    if (window != nullptr && ready(window)) return window;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(100);
  }
}

void PrintLine(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

HWND WaitForBox(double seconds) {
  HWND box = WaitFor(Kind::Box, seconds, [](HWND window) {
    HWND ok = GetDlgItem(window, IDOK);
    return ok != nullptr && IsWindowEnabled(ok);
  });
  if (box == nullptr) std::fputs("no message box titled Parcella appeared\n", stderr);
  return box;
}

int ShowBoxText(double seconds) {
  HWND box = WaitForBox(seconds);
  if (box == nullptr) return 1;
  wchar_t text[2048] = {};
  GetDlgItemTextW(box, kStaticTextId, text, static_cast<int>(std::size(text)));
  PrintLine(text);
  return 0;
}

int PressBoxOk(double seconds) {
  HWND box = WaitForBox(seconds);
  if (box == nullptr) return 1;
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  const ULONGLONG deadline = GetTickCount64() + 10000;
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (GetTickCount64() >= deadline) {
      std::fputs("the message box did not close\n", stderr);
      return 1;
    }
    Sleep(100);
  }
  return 0;
}

int WaitForMain(double seconds) {
  HWND main = WaitFor(Kind::Main, seconds, [](HWND window) {
    return IsWindowEnabled(window) && Find(Kind::Box) == nullptr;
  });
  if (main == nullptr) {
    std::fputs("the main window did not become usable\n", stderr);
    return 1;
  }
  PrintLine(L"main window: " + ClassName(main));
  return 0;
}

int CloseMain(double seconds) {
  HWND main = WaitFor(Kind::Main, seconds, [](HWND window) { return IsWindowEnabled(window) != 0; });
  if (main == nullptr) {
    std::fputs("no usable main window to close\n", stderr);
    return 1;
  }
  PostMessageW(main, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: parcella_e2e_driver box|ok|main|close [seconds]\n", stderr);
    return 2;
  }
  const std::wstring_view command = argv[1];
  const double seconds = argc == 3 ? std::wcstod(argv[2], nullptr) : 30.0;
  if (command == L"box") return ShowBoxText(seconds);
  if (command == L"ok") return PressBoxOk(seconds);
  if (command == L"main") return WaitForMain(seconds);
  if (command == L"close") return CloseMain(seconds);
  std::fputs("usage: parcella_e2e_driver box|ok|main|close [seconds]\n", stderr);
  return 2;
}
