// Build-time helper for the compiled help file.
//
// The help compiler on Linux (chmcmd) stores the absolute path of every
// page that the project's [ALIAS] section names in the file's /#STRINGS
// table, so the context map would point at pages that are not in the file
// and the build folder would end up in the product. The help is therefore
// compiled without [ALIAS] and [MAP], and this tool adds the map afterwards:
// /#IVB (context id -> string offset) and /#STRINGS (the page names, as
// relative names) are appended to the file's uncompressed section and
// entered in its directory.
//
//   chm_map strip PROJECT.hhp OUT.hhp
//       copies the project without its [ALIAS] and [MAP] sections
//   chm_map add IN.chm PROJECT.hhp OUT.chm
//       writes IN.chm with the map that PROJECT.hhp's [ALIAS] and [MAP]
//       (with the #include'd header) describe
//
// Only what chmcmd writes is handled: one directory chunk, no map yet and
// a /#STRINGS of a single zero byte; anything else is refused.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SectionName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.size() > 2 && t.front() == '[' && t.back() == ']') return Upper(t.substr(1, t.size() - 2));
  return {};
}

std::string WithoutComment(const std::string& line) {
  return Trim(line.substr(0, line.find(';')));
}

// "#define NAME 123" -> NAME, 123.
void ReadDefine(const std::string& line, std::map<std::string, std::uint32_t>& ids) {
  std::istringstream words(line);
  std::string keyword, name, value;
  words >> keyword >> name >> value;
  if (Upper(keyword) != "#DEFINE" || name.empty() || value.empty()) return;
  ids[Upper(name)] = static_cast<std::uint32_t>(std::stoul(value, nullptr, 0));
}

struct Topic {
  std::uint32_t id;
  std::string page;
};

// The topics of the project: every [ALIAS] name with its id from [MAP].
std::vector<Topic> ReadTopics(const std::string& project) {
  std::map<std::string, std::string> aliases;  // NAME -> page
  std::map<std::string, std::uint32_t> ids;    // NAME -> id
  std::string section;
  for (const std::string& raw : ReadLines(project)) {
    if (const std::string name = SectionName(raw); !name.empty()) {
      section = name;
      continue;
    }
    const std::string line = WithoutComment(raw);
    if (line.empty()) continue;
    if (section == "ALIAS") {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string page = Trim(line.substr(eq + 1));
      std::replace(page.begin(), page.end(), '\\', '/');
      aliases[Upper(Trim(line.substr(0, eq)))] = page;
    } else if (section == "MAP") {
      if (Upper(line).rfind("#INCLUDE", 0) == 0) {
        for (const std::string& h : ReadLines(DirectoryOf(project) + Trim(line.substr(8)))) {
          ReadDefine(Trim(h), ids);
        }
      } else {
        ReadDefine(line, ids);
      }
    }
  }
  std::vector<Topic> topics;
  for (const auto& [name, page] : aliases) {
    const auto id = ids.find(name);
    if (id == ids.end()) throw std::runtime_error("alias " + name + " has no id in [MAP]");
    topics.push_back({id->second, page});
  }
  if (topics.empty()) throw std::runtime_error("the project names no topics");
  std::sort(topics.begin(), topics.end(), [](const Topic& a, const Topic& b) { return a.id < b.id; });
  return topics;
}

void Strip(const std::string& project, const std::string& out_path) {
  std::ofstream out(out_path, std::ios::trunc);
  bool skipping = false;
  for (const std::string& line : ReadLines(project)) {
    if (const std::string name = SectionName(line); !name.empty()) {
      skipping = name == "ALIAS" || name == "MAP";
    }
    if (!skipping) out << line << '\n';
  }
  if (!out) throw std::runtime_error("cannot write " + out_path);
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("truncated file");
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint64_t Get64(const Bytes& b, std::size_t at) {
  return Get32(b, at) | static_cast<std::uint64_t>(Get32(b, at + 4)) << 32;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
  Put32(b, at, static_cast<std::uint32_t>(v));
  Put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The directory's variable-length numbers: 7 bits a byte, most significant
// first, the high bit set on all bytes but the last.
std::uint64_t GetEncInt(const Bytes& b, std::size_t& at, std::size_t end) {
  std::uint64_t v = 0;
  for (;;) {
    if (at >= end) throw std::runtime_error("bad directory entry");
    const std::uint8_t x = b[at++];
    v = v << 7 | (x & 0x7F);
    if (!(x & 0x80)) return v;
  }
}

void PutEncInt(Bytes& b, std::uint64_t v) {
  std::uint8_t buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) b.push_back(static_cast<std::uint8_t>(buf[--n] | 0x80));
  b.push_back(buf[0]);
}

struct Entry {
  std::string name;
  std::uint64_t section, offset, length;
};

std::string SortKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

void Add(const std::string& in_path, const std::string& project, const std::string& out_path) {
  const std::vector<Topic> topics = ReadTopics(project);
  Bytes chm = ReadFile(in_path);
  if (chm.size() < 0x60 || std::string(chm.begin(), chm.begin() + 4) != "ITSF" || Get32(chm, 4) != 3) {
    throw std::runtime_error(in_path + " is not a compiled help file of version 3");
  }
  const std::size_t hs0 = static_cast<std::size_t>(Get64(chm, 0x38));
  const std::size_t dir = static_cast<std::size_t>(Get64(chm, 0x48));
  const std::uint64_t content = Get64(chm, 0x58);
  if (std::string(chm.begin() + dir, chm.begin() + dir + 4) != "ITSP") throw std::runtime_error("no directory");
  const std::uint32_t itsp_len = Get32(chm, dir + 8);
  const std::uint32_t chunk_size = Get32(chm, dir + 0x10);
  const std::uint32_t density = Get32(chm, dir + 0x14);
  const std::uint32_t chunks = Get32(chm, dir + 0x2C);
  if (chunks != 1) throw std::runtime_error("only a directory of one chunk is handled");
  const std::size_t chunk = dir + itsp_len;
  if (chunk + chunk_size > chm.size() ||
      std::string(chm.begin() + chunk, chm.begin() + chunk + 4) != "PMGL") {
    throw std::runtime_error("no listing chunk");
  }
  constexpr std::size_t kEntriesAt = 0x14;
  const std::size_t end = chunk + chunk_size - Get32(chm, chunk + 4);

  std::vector<Entry> entries;
  for (std::size_t at = chunk + kEntriesAt; at < end;) {
    const std::uint64_t len = GetEncInt(chm, at, end);
    if (at + len > end) throw std::runtime_error("bad directory entry");
    Entry e;
    e.name.assign(chm.begin() + at, chm.begin() + at + len);
    at += len;
    e.section = GetEncInt(chm, at, end);
    e.offset = GetEncInt(chm, at, end);
    e.length = GetEncInt(chm, at, end);
    entries.push_back(e);
  }
  for (const Entry& e : entries) {
    if (e.name == "/#IVB") throw std::runtime_error(in_path + " has a context map already");
    if (e.name == "/#STRINGS" && e.length > 1) {
      throw std::runtime_error(in_path + " has strings already; compile it without windows");
    }
  }

  // /#STRINGS starts with a zero byte; each page name is a zero-terminated
  // string. /#IVB: the byte count of the pairs, then (id, string offset).
  Bytes strings{0};
  Bytes ivb;
  Append32(ivb, static_cast<std::uint32_t>(topics.size() * 8));
  std::map<std::string, std::uint32_t> offsets;
  for (const Topic& t : topics) {
    auto [it, fresh] = offsets.emplace(t.page, static_cast<std::uint32_t>(strings.size()));
    if (fresh) {
      strings.insert(strings.end(), t.page.begin(), t.page.end());
      strings.push_back(0);
    }
    Append32(ivb, t.id);
    Append32(ivb, it->second);
  }

  // Both go to the end of the file, in the uncompressed section 0, whose
  // files lie at `content` + offset.
  const auto place = [&](const std::string& name, const Bytes& data) {
    Entry e{name, 0, chm.size() - content, data.size()};
    chm.insert(chm.end(), data.begin(), data.end());
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& x) { return x.name == name; }),
                  entries.end());
    entries.push_back(e);
  };
  place("/#IVB", ivb);
  place("/#STRINGS", strings);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return SortKey(a.name) < SortKey(b.name); });

  // Rebuild the chunk: entries, then free space, then the quick-reference
  // table written backwards from the end: the entry count last, before it
  // the offset (from the first entry) of every (1 + 2^density)-th entry.
  Bytes body;
  std::vector<std::uint16_t> quickref;
  const std::size_t every = 1 + (std::size_t{1} << density);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0 && i % every == 0) quickref.push_back(static_cast<std::uint16_t>(body.size()));
    const Entry& e = entries[i];
    PutEncInt(body, e.name.size());
    body.insert(body.end(), e.name.begin(), e.name.end());
    PutEncInt(body, e.section);
    PutEncInt(body, e.offset);
    PutEncInt(body, e.length);
  }
  const std::size_t tail = 2 * (quickref.size() + 1);
  if (kEntriesAt + body.size() + tail > chunk_size) throw std::runtime_error("directory chunk full");
  Bytes out_chunk(chm.begin() + chunk, chm.begin() + chunk + kEntriesAt);
  Put32(out_chunk, 4, static_cast<std::uint32_t>(chunk_size - kEntriesAt - body.size()));
  out_chunk.insert(out_chunk.end(), body.begin(), body.end());
  out_chunk.resize(chunk_size, 0);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    out_chunk[at] = static_cast<std::uint8_t>(v);
    out_chunk[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(chunk_size - 2, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < quickref.size(); ++i) put16(chunk_size - 4 - 2 * i, quickref[i]);
  std::copy(out_chunk.begin(), out_chunk.end(), chm.begin() + chunk);

  // Header section 0 holds the file's length.
  Put64(chm, hs0 + 8, chm.size());
  WriteFile(out_path, chm);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "strip") {
      Strip(args[1], args[2]);
    } else if (args.size() == 4 && args[0] == "add") {
      Add(args[1], args[2], args[3]);
    } else {
      std::cerr << "usage: chm_map strip PROJECT.hhp OUT.hhp\n"
                   "       chm_map add IN.chm PROJECT.hhp OUT.chm\n";
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "chm_map: " << e.what() << '\n';
    return 1;
  }
}
