/*
 * Pulls messages from the calling thread's queue, blocking or polling, and dispatches those the
 * caller's filter declines.
 */
#include "ui/message_loop_win.h"

namespace parcella {

void RunMessages(const std::function<bool(MSG&)>& pre_translate, const std::function<bool()>& done, QueueWait wait,
                 bool repost_quit) {
  MSG message;
  while (!done || !done()) {
    bool quit = false;
    if (wait == QueueWait::ForMore) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) return;
      quit = got == 0;
    } else {
      if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
      // PeekMessageW returns nonzero for WM_QUIT as well, so only the message number reveals it.
      quit = message.message == WM_QUIT;
    }
    if (quit) {
      // wParam holds the exit code, passed on unchanged.
      if (repost_quit) ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (pre_translate(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace parcella
