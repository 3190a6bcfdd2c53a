#include "app/copy_cancel.h"

#include <utility>
#include "texts/texts.h"

namespace parcella {

void CopyCancel::Ask() {
  // The box pumps messages too: a second Escape meanwhile is the box's own.
  if (requested_ || std::exchange(asking_, true)) return;
  const int answer = dialogs_.MessageDlg(Text(Tx::CancelQuestion), MsgKind::Confirmation, MsgButtons::YesNo, 0);
  asking_ = false;
  if (answer == mrYes) requested_ = true;
}

}  // namespace parcella
