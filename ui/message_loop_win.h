// The program's one message loop, which every window's showing and every
// command that keeps the window usable while it works runs on.
#pragma once

#include <windows.h>

#include <functional>

namespace parcella {

// Dispatches the thread's messages, each first offered to `pre_translate`,
// until `done` (asked before each message; may be empty) says so or
// WM_QUIT arrives. `wait` ForMore waits for the next message; UntilEmpty
// returns once the queue is empty (a command that works while the window
// stays usable). With `repost_quit` a WM_QUIT is posted again, so that an
// outer loop still sees it.
enum class QueueWait { ForMore, UntilEmpty };
void RunMessages(const std::function<bool(MSG&)>& pre_translate, const std::function<bool()>& done, QueueWait wait,
                 bool repost_quit);

}  // namespace parcella
