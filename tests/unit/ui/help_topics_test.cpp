/*
 * Pins the table that links numeric help contexts to HTML pages. One expected list is used in both
 * directions: each of its contexts must open its page, and the table may hold no context outside
 * it, so a new topic needs an entry in both places. The id values are fixed as well, and numbers
 * that belong to no topic must give a null page.
 */
#include "ui/help_topics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/main_commands.h"

namespace parcella {
namespace {

struct Expected {
  int context;
  const wchar_t* page;
};

// Every help context the windows use, with the page it must open.
constexpr Expected kExpected[] = {
    {kHelpMain, L"start.html"},          {kHelpSize, L"segmentgroesse.html"},
    {kHelpSplit, L"splitten.html"},      {kHelpMerge, L"zusammenfuegen.html"},
    {kHelpBatch, L"batchdatei.html"},    {kHelpTarget, L"zielordner.html"},
    {kHelpInstall, L"explorer.html"},    {kHelpAbout, L"info.html"},
};

TEST(HelpTopics, EveryContextOfTheWindowsHasItsPage) {
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.context);
    const wchar_t* page = HelpPageFor(e.context);
    ASSERT_NE(page, nullptr);
    // Compared as strings, since two wchar_t pointers would be compared by address.
    EXPECT_EQ(std::wstring(page), e.page);
  }
}

TEST(HelpTopics, TheIdsAreTheHelpFilesTopicNumbers) {
  EXPECT_EQ(kHelpMain, 100);
  EXPECT_EQ(kHelpSize, 200);
  EXPECT_EQ(kHelpSplit, 300);
  EXPECT_EQ(kHelpMerge, 500);
  EXPECT_EQ(kHelpBatch, 800);
  EXPECT_EQ(kHelpTarget, 900);
  EXPECT_EQ(kHelpInstall, 1000);
  EXPECT_EQ(kHelpAbout, 32000);
}

TEST(HelpTopics, UnknownContextsHaveNoPage) {
  // Includes direct neighbours of real ids, such as 99 and 101 around 100, so a lookup that picks
  // the nearest topic would fail.
  for (int context : {0, -1, 1, 99, 101, 400, 1001, 31999, 32001}) {
    SCOPED_TRACE(context);
    EXPECT_EQ(HelpPageFor(context), nullptr);
  }
}

TEST(HelpTopics, ContentsPageIsTheStartPage) {
  ASSERT_NE(HelpContentsPage(), nullptr);
  EXPECT_EQ(std::wstring(HelpContentsPage()), L"start.html");
}

// The table that the compiled file is checked against: exactly the
// expected topics, each once, with lower-case ASCII .html names.
TEST(HelpTopics, TableListsEachTopicOnce) {
  std::set<int> contexts;
  for (const HelpTopic& topic : HelpTopics()) {
    // The second member of insert's result is false when the context was already in the set, which
    // exposes duplicates.
    EXPECT_TRUE(contexts.insert(topic.context).second) << topic.context;
    ASSERT_NE(topic.page, nullptr);
    const std::wstring page = topic.page;
    EXPECT_TRUE(page.ends_with(L".html")) << topic.context;
    for (wchar_t c : page) {
      EXPECT_TRUE((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' ||
                  c == L'-')
          << topic.context;
    }
    // Compares addresses: the lookup must return the table's own string.
    EXPECT_EQ(HelpPageFor(topic.context), topic.page);
  }
  std::set<int> expected;
  for (const Expected& e : kExpected) expected.insert(e.context);
  EXPECT_EQ(contexts, expected);
}

}  // namespace
}  // namespace parcella
