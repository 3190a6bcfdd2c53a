/*
 * Drives a TaskbarFeed through runs and compares, in order, the states and values that reach its
 * port. The port is a recorder that turns each call into a string, so a single list shows how
 * states and values interleave. A run opens with RunStarts and is closed by Position(0) or
 * CommandEnds; what CommandEnds sends depends on whether a run is still open.
 */
#include "app/taskbar_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parcella {
namespace {

class RecordingTaskbar final : public TaskbarPort {
 public:
  void SetState(State state) override {
    // Whatever is neither None nor Normal is recorded as "error", so a further state would need
    // its own branch here.
    calls.push_back(state == State::None ? "none" : state == State::Normal ? "normal" : "error");
  }
  void SetValue(std::int64_t done, std::int64_t total) override {
    calls.push_back(std::to_string(done) + "/" + std::to_string(total));
  }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(TaskbarFeed, FollowsTheRunsOfTheProgressView) {
  constexpr std::int64_t kGiB5 = 5'368'709'120;  // beyond 32 bits
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures; kGiB5 can be used inside them
    // because it is constexpr.
    void (*run)(TaskbarFeed&);
    Calls calls;
  };
  const Case cases[] = {
      {"a complete run",
       [](TaskbarFeed& f) {
         f.RunStarts(kGiB5);
         f.Position(1048576);
         f.Position(kGiB5);
         // Closes the run with "none", which is why the CommandEnds after it adds no entry.
         f.Position(0);
         f.CommandEnds(false);
       },
       {"normal", "0/5368709120", "1048576/5368709120", "5368709120/5368709120", "none"}},
      {"a failed run keeps its place in red",
       [](TaskbarFeed& f) {
         f.RunStarts(300);
         f.Position(100);
         // The run is still open at 100 of 300, so "error" is sent, followed by the same value
         // again.
         f.CommandEnds(false);
       },
       {"normal", "0/300", "100/300", "error", "100/300"}},
      {"a cancelled run shows nothing",
       [](TaskbarFeed& f) {
         f.RunStarts(300);
         f.Position(100);
         f.CommandEnds(true);
       },
       {"normal", "0/300", "100/300", "none"}},
      {"a run of nothing",
       [](TaskbarFeed& f) {
         f.RunStarts(0);
         // Closes the run even though its total is zero as well; the "0/0" comes from RunStarts.
         f.Position(0);
       },
       {"normal", "0/0", "none"}},
      {"a split and its verification, then a failure of the next command",
       [](TaskbarFeed& f) {
         f.RunStarts(10);
         f.Position(10);
         f.Position(0);
         f.RunStarts(10);
         f.Position(10);
         f.Position(0);
         f.CommandEnds(false);  // nothing open: nothing to say
         f.RunStarts(20);
         f.CommandEnds(false);
         f.RunStarts(20);  // the next run clears the error
       },
       {"normal", "0/10", "10/10", "none", "normal", "0/10", "10/10", "none", "normal", "0/20", "error",
        "0/20", "normal", "0/20"}},
      {"positions outside a run are not the taskbar's",
       [](TaskbarFeed& f) {
         f.Position(0);
         f.Position(5);
         f.CommandEnds(false);
       },
       {}},
  };
  for (const Case& c : cases) {
    // New for each case, so no open run or error carries over.
    RecordingTaskbar port;
    TaskbarFeed feed(port);
    c.run(feed);
    EXPECT_EQ(port.calls, c.calls) << c.what;
  }
}

TEST(TaskbarFeed, ANewButtonIsToldWhereThingsStand) {
  RecordingTaskbar port;
  TaskbarFeed feed(port);
  feed.ButtonCreated();
  feed.RunStarts(300);
  feed.Position(100);
  // Leaves only what ButtonCreated repeats to compare: the state, then the last value.
  port.calls.clear();
  feed.ButtonCreated();  // Explorer restarted meanwhile
  EXPECT_EQ(port.calls, (Calls{"normal", "100/300"}));
  feed.CommandEnds(false);
  port.calls.clear();
  feed.ButtonCreated();
  EXPECT_EQ(port.calls, (Calls{"error", "100/300"}));
}

}  // namespace
}  // namespace parcella
