#include "ui/help_win.h"

#include <htmlhelp.h>

#include "ui/help_topics.h"

namespace parcella {

void ShowHelpTopic(HWND owner, const std::wstring& help_file, int context) noexcept {
  try {
    // Open the page by its name: HH_HELP_CONTEXT would go through the
    // context map's string table, which the help compiler fills with the
    // build machine's file names.
    const wchar_t* page = HelpPageFor(context);
    if (page == nullptr) page = HelpContentsPage();
    const std::wstring target = help_file + L"::/" + page;
    HtmlHelpW(owner, target.c_str(), HH_DISPLAY_TOPIC, 0);
  } catch (...) {
    // Only the string could fail (out of memory); no help then.
  }
}

}  // namespace parcella
