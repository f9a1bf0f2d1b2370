/*
 * Implements the form model. It keeps a list of control pointers that each control adds on
 * construction, and derives the tab order, the default client extent and the default and cancel
 * buttons from that list. A size request either goes to an attached front-end, which later reports
 * the actual size through ReportSize, or is answered at once from frame_width and frame_height.
 * Unload and RaiseLoad are guarded by flags so that each takes effect only once.
 */
#include "forms/form.h"

#include <algorithm>

namespace qv::forms {

Form::Form(std::string name) : name_(std::move(name)) {}

std::vector<Control*> Form::TabOrder() const {
  std::vector<Control*> ordered = controls_;
  // The stable sort keeps creation order among controls that share a TabIndex.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
  return ordered;
}

Extent Form::ControlExtent() const {
  int right = 0, bottom = 0;
  for (const Control* c : controls_) {
    // For a control with Left 240 and Width 1200 the right edge is 1440, and the extent width is
    // 1560 after the margin.
    if (c->Kind() == ControlKind::kTimer || c->Container()) continue;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  return {right + kExtentMargin, bottom + kExtentMargin};
}

void Form::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed(Property::kCaption);
}

void Form::SetSize(int width, int height) {
  if (attached) {
    width_ = width, height_ = height;
    Changed(Property::kGeometry);  // the window resizes and reports back
    return;
  }
  // Unattached, SetSize(4800, 3600) reports a client area of 4680 by 3195 with the default frame
  // sizes and raises Resize at once.
  ReportSize(width, height, width - frame_width, height - frame_height);
}

void Form::Move(int left, int top) {
  left_ = left, top_ = top;
  placed_ = true;
  Changed(Property::kGeometry);
}

void Form::ReportSize(int width, int height, int scale_width, int scale_height) {
  width_ = width, height_ = height, scale_width_ = scale_width, scale_height_ = scale_height;
  if (Resize) Resize();
}

void SizeReports::Report(Form& form, int width, int height, int scale_width, int scale_height,
                         bool force) {
  // The window state is compared too, so minimizing with unchanged sizes still reports.
  const Sizes now{width, height, scale_width, scale_height, form.GetWindowState()};
  // last_ starts empty, so the first report always gets through.
  if (!force && last_ == now) return;
  last_ = now;
  form.ReportSize(width, height, scale_width, scale_height);
}

void Form::SetWindowState(WindowState state) {
  if (state == window_state_) return;
  window_state_ = state;
  if (attached) {
    // The attached front-end changes the window, and its resize comes back through ReportSize.
    Changed(Property::kVisible);
    return;
  }
  if (Resize) Resize();
}

void Form::SetActiveControl(Control* control) {
  if (control == active_) return;
  active_ = control;
  Changed(Property::kFocus);
}

CommandButton* Form::DefaultButton() const {
  // Returns the first Default button in creation order.
  for (Control* c : controls_)
    if (c->Kind() == ControlKind::kCommandButton && static_cast<CommandButton*>(c)->Default)
      return static_cast<CommandButton*>(c);
  return nullptr;
}

CommandButton* Form::CancelButton() const {
  for (Control* c : controls_)
    if (c->Kind() == ControlKind::kCommandButton && static_cast<CommandButton*>(c)->Cancel)
      return static_cast<CommandButton*>(c);
  return nullptr;
}

void Form::Unload() {
  if (unloaded_) return;
  // UnloadEvent runs before unloaded_ is set, so the handler still sees Unloaded() as false.
  if (UnloadEvent) UnloadEvent();
  unloaded_ = true;
  Changed(Property::kVisible);
}

bool Form::UserClose() {
  if (unloaded_) return true;
  // With no QueryUnload handler the close goes ahead.
  if (QueryUnload && QueryUnload()) return false;
  Unload();
  return true;
}

void Form::RaiseLoad() {
  if (loaded_) return;
  // The flag is set before Load runs, so a nested call from the handler does nothing.
  loaded_ = true;
  if (Load) Load();
}

}  // namespace qv::forms
