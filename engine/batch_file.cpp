/*
 * Turns a source's file name into a cmd copy command, doubling percent signs before the OEM
 * conversion, and writes the finished bytes unchanged to the batch folder.
 */
#include "engine/batch_file.h"

#include "engine/file_system.h"
#include "engine/segment_set.h"

namespace parcella {
namespace {

// Inside a batch file cmd expands %...% even within quotes; %% stands for
// one literal percent sign.
std::wstring EscapePercent(const std::wstring& name) {
  std::wstring out;
  out.reserve(name.size());
  for (const wchar_t c : name) {
    out += c;
    if (c == L'%') out += L'%';
  }
  return out;
}

constexpr std::size_t kMaxBatchPath = 259;

}  // namespace

std::string BatchFileLine(const std::wstring& file_name) {
  const std::wstring name = EscapePercent(file_name);
  return "Copy /b \"" + ToOemCodePage(name + L".0??") + "\" \"" + ToOemCodePage(name) + "\"\r\n";
}

void WriteBatchFile(const std::wstring& batch_folder, const std::wstring& source_path) {
  const std::string line = BatchFileLine(FileNameOf(source_path));
  const std::wstring path = batch_folder + kBatchFileName;
  // Checked before Create, so a refused path leaves an existing batch file untouched; 259
  // characters still pass, 260 raise.
  if (path.size() > kMaxBatchPath) throw IoError::NameTooLong(path);
  File out = File::Create(path);
  out.Write(std::as_bytes(std::span(line)));
  out.Close();
}

}  // namespace parcella
