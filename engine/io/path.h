// The pieces of a path as the platform writes it: the folder, the file
// name, its extension. Paths are full paths as wide text; nothing here
// looks at the disk.
#pragma once

#include <string>

namespace parcella {

#ifdef _WIN32
inline constexpr wchar_t kSeparator = L'\\';
constexpr bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L':'; }
#else
inline constexpr wchar_t kSeparator = L'/';
constexpr bool IsSeparator(wchar_t c) noexcept { return c == L'/'; }
#endif

// Path pieces, split at the last separator.
std::wstring ExtensionOf(const std::wstring& path);  // from the last "." on, "" when a separator follows it
std::wstring FileNameOf(const std::wstring& path);   // after the last separator
std::wstring FolderOf(const std::wstring& path);     // up to and including the last separator
std::wstring StripExtension(const std::wstring& path);

}  // namespace parcella
