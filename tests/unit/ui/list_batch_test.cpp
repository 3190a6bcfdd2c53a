#include "ui/list_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace parcella {
namespace {

using std::chrono::milliseconds;
using Names = std::vector<std::wstring>;

// A copy adding segments faster than the interval: the first name shows at
// once, the rest in one batch per interval, in order, and none is lost
// when the run ends early or the list is emptied.
TEST(ListBatch, HandsOverTheFirstNameAtOnceAndTheRestOncePerInterval) {
  std::chrono::steady_clock::time_point now{};
  ListBatch batch(milliseconds(200), [&] { return now; });
  EXPECT_FALSE(batch.Due());  // nothing held

  batch.Hold(L"a.001");
  ASSERT_TRUE(batch.Due());
  EXPECT_EQ(batch.Take(), Names{L"a.001"});

  now += milliseconds(50);
  batch.Hold(L"a.002");
  EXPECT_FALSE(batch.Due());
  now += milliseconds(100);
  batch.Hold(L"a.003");
  EXPECT_FALSE(batch.Due());
  now += milliseconds(60);  // 210 ms after the first
  EXPECT_TRUE(batch.Due());
  EXPECT_EQ(batch.Take(), (Names{L"a.002", L"a.003"}));
  EXPECT_TRUE(batch.Take().empty());

  // Held when the run ends: the caller takes them without waiting.
  now += milliseconds(10);
  batch.Hold(L"a.004");
  EXPECT_FALSE(batch.Due());
  EXPECT_EQ(batch.Take(), Names{L"a.004"});

  // An emptied list forgets what was held; its next name shows at once.
  batch.Hold(L"a.005");
  batch.Restart();
  EXPECT_TRUE(batch.Take().empty());
  batch.Hold(L"b.001");
  EXPECT_TRUE(batch.Due());
  EXPECT_EQ(batch.Take(), Names{L"b.001"});
}

}  // namespace
}  // namespace parcella
