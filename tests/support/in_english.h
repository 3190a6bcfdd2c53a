// The program's texts in English for one test, and German again after it,
// also when an assertion ends the test early: the other tests read German.
#pragma once

#include "texts/language.h"

namespace parcella::testing {

class InEnglish {
 public:
  InEnglish() { SetTextLanguage(TextLanguage::English); }
  ~InEnglish() { SetTextLanguage(TextLanguage::German); }
  InEnglish(const InEnglish&) = delete;
  InEnglish& operator=(const InEnglish&) = delete;
};

}  // namespace parcella::testing
