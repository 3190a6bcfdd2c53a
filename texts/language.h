// Which language the user reads: German for a German user, English for
// everyone else. The Windows program decides by the user's language, the
// Linux program by its locale; both set it once at start.
#pragma once

namespace parcella {

enum class TextLanguage { German, English };

// The class of the user's language on Windows: 0 German, 1 English, 2 any
// other. Everything but German reads the English texts.
TextLanguage TextLanguageFor(unsigned language_class);

// The language of a POSIX locale the way gettext picks its catalogue: the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; "de"
// (de_DE.UTF-8, de_AT, de@euro) is German, anything else - C, POSIX, none
// at all - English. Null stands for an unset variable.
TextLanguage TextLanguageFromLocale(const char* lc_all, const char* lc_messages, const char* lang);

// The language the program's texts come in. German until set.
void SetTextLanguage(TextLanguage language);
TextLanguage CurrentTextLanguage();

}  // namespace parcella
