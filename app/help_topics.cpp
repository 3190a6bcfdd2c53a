#include "app/help_topics.h"

#include <iterator>

#include "app/main_commands.h"

namespace parcella {
namespace {

struct HelpTopic {
  int context;
  const wchar_t* page;
};

// Keep in step with resources/help/parcella_help.h, which gives the help
// compiler the same ids; the help test compares the compiled file with
// this table.
constexpr HelpTopic kTopics[] = {
    {kHelpMain, L"start.html"},
    {kHelpSize, L"segmentgroesse.html"},
    {kHelpSplit, L"splitten.html"},
    {kHelpMerge, L"zusammenfuegen.html"},
    {kHelpBatch, L"batchdatei.html"},
    {kHelpTarget, L"zielordner.html"},
    {kHelpInstall, L"explorer.html"},
    {kHelpAbout, L"info.html"},
};

}  // namespace

const wchar_t* HelpPageFor(int context) noexcept {
  for (const HelpTopic& topic : kTopics) {
    if (topic.context == context) return topic.page;
  }
  return nullptr;
}

const wchar_t* HelpContentsPage() noexcept { return HelpPageFor(kHelpMain); }

}  // namespace parcella
