/*
 * Finds the program's path, its settings folder and its temporary folder from the environment,
 * /proc and the password database. SettingsFolder takes its last path part from ExecutablePath and
 * creates missing levels without reporting a failure. TempFolder raises IoError unless it ends up
 * with a folder that only this user can enter.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/io/file_system.h"
#include "engine/io/path.h"
#include "engine/io/text.h"
#include "shell/dirscan.h"

namespace parcella {
namespace {

std::string Home() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Makes the levels from the top down, since mkdir creates only one at a time: /a/b/ gives /a, then
// /a/b. Results are ignored because a level that already exists fails too.
void CreateFolders(const std::string& folder) {
  for (std::size_t i = 1; i < folder.size(); ++i) {
    if (folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

std::wstring ExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return L"parcella";
  // readlink writes no terminating zero, so its count sets the length.
  path.resize(static_cast<std::size_t>(n));
  return FromNativeName(path);
}

std::wstring SettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string dir = WithSlash(xdg != nullptr && *xdg == '/' ? xdg : Home() + "/.config");
  dir += "Morvane/" + ToNativeName(StripExtension(FileNameOf(ExecutablePath()))) + "/";
  CreateFolders(dir);
  return FromNativeName(dir);
}

std::wstring TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = WithSlash(tmpdir != nullptr && *tmpdir == '/' ? tmpdir : "/tmp");
  const std::string dir = base + "parcella-" + std::to_string(::getuid());
  // A fixed name in a shared folder: make it ours, or refuse it when someone
  // else got there first.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw IoError(errno, FromNativeName(dir));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link under this name fails the directory test
  // below.
  if (::lstat(dir.c_str(), &st) != 0) throw IoError(errno, FromNativeName(dir));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    throw IoError(EACCES, FromNativeName(dir));
  }
  return FromNativeName(dir + "/");
}

}  // namespace parcella
