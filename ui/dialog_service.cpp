/*
 * Ends an error text with a period; "!" or ")" stays.
 */
#include "ui/dialog_service.h"

namespace parcella {

std::wstring ErrorReportText(std::wstring text) {
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

}  // namespace parcella
