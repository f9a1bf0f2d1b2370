// frmScheduleTime: the time editor, a modal dialog that edits one event's
// frequency, start time and start date.
#pragma once

#include <cstdint>

#include "common/services.h"
#include "forms/form.h"
#include "schedule/ScheduleGlobal.h"

namespace qv {

class frmScheduleTime : public forms::Form {
 public:
  frmScheduleTime(Services& services, ScheduleGlobal& schedule);

  // Loads event `ThisEventIndex`'s schedule, shows the dialog modally and
  // returns when it has closed; OK writes the three keys at once.
  void Init(int16_t ThisEventIndex);

 private:
  Services& s_;
  ScheduleGlobal& schedule_;
  int16_t ThisEventIndex_ = 0;
};

}  // namespace qv
