#include "schedule/frmScheduleTime.h"

namespace qv {

// Provisional: the dialog's controls and rules come with the editors.
frmScheduleTime::frmScheduleTime(Services& services, ScheduleGlobal& schedule)
    : Form("frmScheduleTime"), s_(services), schedule_(schedule) {}

void frmScheduleTime::Init(int16_t ThisEventIndex) {
  ThisEventIndex_ = ThisEventIndex;
  s_.ui.ShowModal(*this);
}

}  // namespace qv
