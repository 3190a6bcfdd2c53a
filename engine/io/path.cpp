/*
 * Cuts paths by plain text search at the last separator, so FolderOf plus FileNameOf always gives
 * the path back; without a separator the folder is empty.
 */
#include "engine/io/path.h"

namespace parcella {
namespace {

std::size_t LastSeparator(const std::wstring& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::wstring::npos;
}

}  // namespace

std::wstring ExtensionOf(const std::wstring& path) {
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return {};
  const std::size_t sep = LastSeparator(path);
  // A dot in a folder name starts no extension: where '/' separates, "/a.b/c" has its dot at 2,
  // before the separator at 4.
  if (sep != std::wstring::npos && sep > dot) return {};
  return path.substr(dot);
}

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

std::wstring StripExtension(const std::wstring& path) {
  return path.substr(0, path.size() - ExtensionOf(path).size());
}

}  // namespace parcella
