/*
 * Turns a platform's language setting into one of two text languages and holds the current choice
 * in one process-wide atomic.
 */
#include "texts/language.h"

#include <atomic>
#include <string_view>

namespace parcella {
namespace {

std::atomic<TextLanguage> current{TextLanguage::German};

}  // namespace

TextLanguage TextLanguageFor(unsigned language_class) {
  return language_class == 0 ? TextLanguage::German : TextLanguage::English;
}

TextLanguage TextLanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return TextLanguage::English;
  // Without a separator, find_first_of gives npos and substr keeps the whole string, so a plain
  // "de" matches too, while "den_XX" yields "den" and English.
  const std::string_view locale(chosen);
  // The language is what comes before the territory, code set or modifier.
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
  return code == "de" ? TextLanguage::German : TextLanguage::English;
}

// Relaxed order is enough, as no other data is published through this value.
void SetTextLanguage(TextLanguage language) { current.store(language, std::memory_order_relaxed); }

TextLanguage CurrentTextLanguage() { return current.load(std::memory_order_relaxed); }

}  // namespace parcella
