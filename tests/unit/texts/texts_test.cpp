#include "texts/texts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace parcella {
namespace {

// The places {1}..{9} a text takes values through.
std::multiset<wchar_t> PlacesOf(std::wstring_view text) {
  std::multiset<wchar_t> places;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == L'{' && text[i + 1] >= L'1' && text[i + 1] <= L'9' && text[i + 2] == L'}') {
      places.insert(text[i + 1]);
    }
  }
  return places;
}

std::map<unsigned, std::wstring_view> KeysOf(std::span<const TextEntry> table, const char* name) {
  std::map<unsigned, std::wstring_view> keys;
  for (const TextEntry& entry : table) {
    const auto key = static_cast<unsigned>(entry.key);
    EXPECT_LT(key, static_cast<unsigned>(Tx::Count)) << name;
    EXPECT_TRUE(keys.emplace(key, entry.text).second) << name << " holds key " << key << " twice";
    EXPECT_FALSE(entry.text.empty()) << name << " key " << key;
  }
  return keys;
}

TEST(Texts, EveryKeyHasOneTextInEachLanguageWithTheSamePlaces) {
  const auto german = KeysOf(GermanTexts(), "the German table");
  const auto english = KeysOf(EnglishTexts(), "the English table");
  for (unsigned key = 0; key < static_cast<unsigned>(Tx::Count); ++key) {
    const auto de = german.find(key), en = english.find(key);
    ASSERT_NE(de, german.end()) << "no German text for key " << key;
    ASSERT_NE(en, english.end()) << "no English text for key " << key;
    // The same values go in, each as often in both; and the places are
    // numbered from 1 without a gap, so no value is dropped.
    const auto places = PlacesOf(de->second);
    EXPECT_EQ(places, PlacesOf(en->second)) << "key " << key;
    std::set<wchar_t> distinct(places.begin(), places.end());
    wchar_t next = L'1';
    for (const wchar_t place : distinct) EXPECT_EQ(place, next++) << "key " << key;
    // A text meant for the other language would show here: the English
    // table has no umlaut and the German one is not the English one.
    EXPECT_EQ(en->second.find_first_of(L"äöüÄÖÜß"), std::wstring_view::npos) << "key " << key;
  }
}

TEST(Texts, ValuesGoIntoTheirPlacesInEachLanguage) {
  EXPECT_EQ(FormatIn(TextLanguage::German, Tx::BeyondRepair, {L"a.bin", L"3", L"1"}),
            L"Der Segmentsatz von a.bin ist nicht mehr zu retten: 3 Segment(e) fehlen oder sind beschädigt, die "
            L"Wiederherstellungsdaten reichen für 1.");
  EXPECT_EQ(FormatIn(TextLanguage::English, Tx::BeyondRepair, {L"a.bin", L"3", L"1"}),
            L"The segment set of a.bin cannot be rescued: 3 segment(s) are missing or damaged, and the recovery "
            L"data covers 1.");
  // A value is put in as it is: braces in a file name are no places.
  EXPECT_EQ(FormatText(L"{2}-{1}-{2}", {L"{2}", L"x"}), L"x-{2}-x");
  EXPECT_EQ(FormatText(L"{1} {3} {}", {L"a"}), L"a {3} {}");
}

TEST(Texts, TheCurrentLanguageChoosesTheTable) {
  EXPECT_EQ(CurrentTextLanguage(), TextLanguage::German);  // until a program sets it
  EXPECT_EQ(Text(Tx::SizesDiffer), L"Die Dateigrößen stimmen nicht!");
  SetTextLanguage(TextLanguage::English);
  EXPECT_EQ(Text(Tx::SizesDiffer), L"The file sizes do not match.");
  SetTextLanguage(TextLanguage::German);
}

TEST(TextLanguage, WindowsLanguageClassAndPosixLocale) {
  EXPECT_EQ(TextLanguageFor(0), TextLanguage::German);
  EXPECT_EQ(TextLanguageFor(1), TextLanguage::English);
  EXPECT_EQ(TextLanguageFor(2), TextLanguage::English);

  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    TextLanguage expected;
  };
  constexpr auto de = TextLanguage::German, en = TextLanguage::English;
  for (const Case& c : {
           Case{nullptr, nullptr, nullptr, en},
           Case{nullptr, nullptr, "C", en},
           Case{nullptr, nullptr, "POSIX", en},
           Case{nullptr, nullptr, "C.UTF-8", en},
           Case{nullptr, nullptr, "en_US.UTF-8", en},
           Case{nullptr, nullptr, "fr_FR.UTF-8", en},
           Case{nullptr, nullptr, "de_DE.UTF-8", de},
           Case{nullptr, nullptr, "de_AT", de},
           Case{nullptr, nullptr, "de@euro", de},
           Case{nullptr, nullptr, "de", de},
           Case{nullptr, nullptr, "dE_DE", en},  // locale names are case-sensitive
           Case{nullptr, nullptr, "dsb_DE.UTF-8", en},  // Lower Sorbian, spoken in Germany
           Case{nullptr, "de_DE.UTF-8", "en_US.UTF-8", de},  // LC_MESSAGES before LANG
           Case{nullptr, "", "de_CH.UTF-8", de},  // an empty variable counts as unset
           Case{"C", "de_DE.UTF-8", "de_DE.UTF-8", en},  // LC_ALL before everything
           Case{"de_DE.UTF-8", "C", "C", de},
       }) {
    EXPECT_EQ(TextLanguageFromLocale(c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace parcella
