#include "ui/help_topics.h"

#include "engine/io/path.h"

namespace parcella {
namespace {

// Keep in step with resources/help/parcella.hhp and parcella_help.h, which
// give the help compiler the same ids and pages; the help test holds the
// compiled file against this table.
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

std::span<const HelpTopic> HelpTopics() noexcept { return kTopics; }

const wchar_t* HelpContentsPage() noexcept { return HelpPageFor(kHelpMain); }

std::wstring HelpFileBeside(const std::wstring& exe_path, TextLanguage language) {
  return StripExtension(exe_path) + (language == TextLanguage::German ? L".chm" : L"-en.chm");
}

}  // namespace parcella
