// What every window front-end needs to keep a form model and its window in
// step without the two echoing each other.
#pragma once

#include "forms/controls.h"

namespace qv::forms {

// Shared by the views of one rendered form. While the model is mirrored into
// the window (or the form is torn down) the window's own change
// notifications must not flow back into the model, or a change from code
// would echo as the user's.
struct SyncGuard {
  int depth = 0;
  bool Active() const { return depth > 0; }
};

// Mirrors under the guard for the life of the object.
class Mirroring {
 public:
  explicit Mirroring(SyncGuard& g) : g_(g) { ++g_.depth; }
  ~Mirroring() { --g_.depth; }
  Mirroring(const Mirroring&) = delete;
  Mirroring& operator=(const Mirroring&) = delete;

 private:
  SyncGuard& g_;
};

// The properties a front-end mirrors into a control it has just created, in
// this order. The caption comes before the geometry: check boxes and option
// buttons grow to show their caption whole. The selection is part of the
// items, and the focus belongs to the form.
inline constexpr Property kRenderedProperties[] = {
    Property::kCaption, Property::kGeometry, Property::kText,  Property::kValue,
    Property::kEnabled, Property::kVisible,  Property::kItems, Property::kTimer};

}  // namespace qv::forms
