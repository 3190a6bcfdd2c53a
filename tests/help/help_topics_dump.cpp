// Prints the program's help topic table, one "id page" line each, for
// check_chm.sh to hold against the compiled help file.
#include <cstdio>

#include "ui/help_topics.h"

int main() {
  for (const parcella::HelpTopic& topic : parcella::HelpTopics()) {
    std::printf("%d ", topic.context);
    for (const wchar_t* c = topic.page; *c != L'\0'; ++c) {
      // Page names are ASCII; anything else would not survive the map.
      if (*c > 0x7E || *c < 0x21) return 1;
      std::putchar(static_cast<char>(*c));
    }
    std::putchar('\n');
  }
  return 0;
}
