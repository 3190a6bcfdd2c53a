// Every English caption of the windows fits its control at 96 and 144 DPI:
// measured with the dialog font on real controls, the same way the program
// places a button's picture beside its caption. (The German captions are
// the window's first ones; the window was laid out around them.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "about/info_layout.h"
#include "app/main_layout.h"
#include "resources/resource.h"
#include "texts/texts.h"
#include "ui/button_image_win.h"
#include "ui/caption.h"
#include "ui/layout.h"
#include "ui/text_win.h"

namespace parcella {
namespace {

enum class Kind {
  ImageButton,  // the caption beside the picture with its full gaps
  // The about dialog's captions have long been English: they fit their
  // buttons, and a picture gives way where one does not fit beside it
  // ("&Get new Version").
  ImageKept,
  ArrowButton,
  Button,
  Label,
  Group,
};

struct Captioned {
  const char* name;
  Box box;  // 96-DPI units
  Tx caption;
  Kind kind;
};

// The controls of the main window, the about dialog and the number dialog
// that show a text of the tables.
const Captioned kCaptioned[] = {
    {"split", *MainClientBox(IDC_SPLITBUT), Tx::CaptionSplit, Kind::ImageButton},
    {"merge", *MainClientBox(IDC_MERGEBUT), Tx::CaptionMerge, Kind::ImageButton},
    {"target", *MainClientBox(IDC_BITBTN2), Tx::CaptionTarget, Kind::ImageButton},
    {"batch", *MainClientBox(IDC_BATCHFILEBUTTON), Tx::CaptionBatch, Kind::ImageButton},
    {"install", *MainClientBox(IDC_INSTALLBUTTON), Tx::CaptionInstall, Kind::ImageButton},
    {"about", *MainClientBox(IDC_GELPBUT), Tx::CaptionAbout, Kind::ImageButton},
    {"help", *MainClientBox(IDC_BITBTN1), Tx::CaptionHelp, Kind::ImageButton},
    {"exit", *MainClientBox(IDC_BEENDENBUTTON), Tx::CaptionExit, Kind::ImageButton},
    {"options", *MainClientBox(IDC_SIZEMENU), Tx::CaptionOptions, Kind::ArrowButton},
    {"size label", *MainClientBox(IDC_LABEL1), Tx::CaptionSegmentSize, Kind::Label},
    {"unit group", *MainClientBox(IDC_EINHEIT), Tx::CaptionUnit, Kind::Group},
    {"about ok", *ClientBox(IDC_INFO_OKBUT, kInfoLayout), Tx::AboutOk, Kind::ImageKept},
    {"about new version", *ClientBox(IDC_INFO_GETNEWVERSION, kInfoLayout), Tx::AboutNewVersion, Kind::ImageKept},
    {"about homepage", *ClientBox(IDC_INFO_HOMEPAGEBUT, kInfoLayout), Tx::AboutHomepage, Kind::ImageKept},
    {"about mail", *ClientBox(IDC_INFO_EMAILBUT, kInfoLayout), Tx::AboutMail, Kind::ImageKept},
    {"about donate", *ClientBox(IDC_INFO_SPENDENBUTTON, kInfoLayout), Tx::AboutDonate, Kind::ImageKept},
    {"number cancel", {233, 71, 75, 23}, Tx::ButtonCancel, Kind::Button},
};

// A group box's caption starts a few pixels in from its left edge and
// leaves a gap to the frame on either side.
constexpr int kGroupCaptionIndent = 8;

class Parent {
 public:
  Parent() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &::DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"CaptionsFitParent";
    ::RegisterClassExW(&window_class);  // already there on a second run
    window_ = ::CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 800, 800, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  }
  ~Parent() {
    if (window_ != nullptr) ::DestroyWindow(window_);
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TEST(CaptionsFit, EveryEnglishCaptionFitsItsControlAt96And144Dpi) {
  const Parent parent;
  ASSERT_NE(parent.get(), nullptr) << ::GetLastError();
  {
    const TextLanguage language = TextLanguage::English;
    for (const int dpi : {96, 144}) {
      const unique_hfont font = DialogFont(static_cast<UINT>(dpi));
      ASSERT_TRUE(font);
      for (const Captioned& c : kCaptioned) {
        const std::wstring caption(TextIn(language, c.caption));
        const Box box = ScaleForDpi(c.box, dpi);
        const wchar_t* window_class = c.kind == Kind::Label ? L"STATIC" : L"BUTTON";
        const DWORD style = WS_CHILD | (c.kind == Kind::Group ? BS_GROUPBOX : 0);
        const HWND control = ::CreateWindowExW(0, window_class, caption.c_str(), style, box.x, box.y, box.width,
                                               box.height, parent.get(), nullptr, ::GetModuleHandleW(nullptr),
                                               nullptr);
        ASSERT_NE(control, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        const std::string what = std::string(c.name) + " " + std::to_string(dpi) + " dpi";
        switch (c.kind) {
          case Kind::ImageButton:
            // The picture keeps its full gaps: the caption is not squeezed.
            EXPECT_TRUE(CaptionFitsBesideImage(control, static_cast<UINT>(dpi))) << what;
            break;
          case Kind::ArrowButton: EXPECT_TRUE(CaptionFitsBesideArrow(control, static_cast<UINT>(dpi))) << what; break;
          case Kind::ImageKept:
          case Kind::Button:
          case Kind::Label:
          case Kind::Group: {
            const auto text = TextExtent(control, font.get(), ShownCaption(caption));
            ASSERT_TRUE(text) << what;
            const int room = c.kind == Kind::Group   ? box.width - 2 * ScaleForDpi(kGroupCaptionIndent, dpi)
                             : c.kind == Kind::Label ? box.width
                                                     : box.width - 2 * ScaleForDpi(4, dpi);
            EXPECT_LE(text->cx, room) << what;
            break;
          }
        }
        ::DestroyWindow(control);
      }
    }
  }
}

}  // namespace
}  // namespace parcella
