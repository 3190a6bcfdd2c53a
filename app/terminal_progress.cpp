#include "app/terminal_progress.h"

#include <cinttypes>
#include <cstdio>

#include "engine/io/text.h"
#include "texts/texts.h"

namespace parcella {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// One decimal, with the decimal mark of the language the line is in.
std::string Decimal(double value, const std::string& mark) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string result = text;
  if (const auto point = result.find('.'); point != std::string::npos) result.replace(point, 1, mark);
  return result;
}

std::string Duration(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds) {
  const int percent = total > 0 ? static_cast<int>(static_cast<double>(done) * 100.0 /
                                                   static_cast<double>(total))
                                : 100;
  // The number keeps its three columns, so that the rest of the line
  // stands still while it grows.
  char number[16];
  std::snprintf(number, sizeof number, "%3d", percent);
  const auto text = [](Tx key, std::initializer_list<std::wstring_view> values) {
    return ToUtf8(Format(key, values));
  };
  const std::string mark = ToUtf8(Text(Tx::DecimalMark));
  const auto mib = [&mark](double bytes) { return FromUtf8(Decimal(bytes / kMiB, mark)); };
  std::string line = text(Tx::ProgressPercent, {FromUtf8(number)}) + "   " +
                     text(Tx::ProgressAmount, {mib(static_cast<double>(done)), mib(static_cast<double>(total))});
  // A speed taken over the first fraction of a second says little.
  if (seconds >= 0.5 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    line += "   " + Decimal(rate / kMiB, mark) + " MiB/s";
    const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5);
    line += "   " + text(Tx::ProgressTimeLeft, {FromUtf8(Duration(left))});
  }
  return line;
}

TerminalProgress::TerminalProgress(Sink sink, Clock clock)
    : sink_(std::move(sink)), pacer_(kRedrawEvery, std::move(clock)) {}

void TerminalProgress::SetMax(std::int64_t total) {
  Finish();
  total_ = total;
  done_ = 0;
  drawn_done_ = -1;
  width_ = 0;
  shown_ = total > kShowFrom;
  start_ = pacer_.Now();
  pacer_.Restart();
}

void TerminalProgress::SetPosition(std::int64_t done) {
  if (!shown_) return;
  // The engines report 0 once a run is complete: draw its last state,
  // at once, and end the line.
  if (done == 0 && done_ > 0) {
    if (drawn_done_ != done_) Draw(done_);
    Finish();
    shown_ = false;
    return;
  }
  done_ = done;
  if (pacer_.Due(done >= total_)) Draw(done);
}

void TerminalProgress::Draw(std::int64_t done) {
  const double seconds = std::chrono::duration<double>(pacer_.Now() - start_).count();
  std::string line = ProgressLine(done, total_, seconds);
  // Blanks over what a longer line before left behind.
  const std::size_t length = line.size();
  if (length < width_) line.append(width_ - length, ' ');
  width_ = length;
  drawn_done_ = done;
  sink_("\r" + line);
  open_ = true;
}

void TerminalProgress::Finish() {
  if (!open_) return;
  sink_("\n");
  open_ = false;
}

}  // namespace parcella
