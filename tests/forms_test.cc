// The form model's rules that both window front-ends ask: the tab order, the
// option group of a button and its one tab stop, and the size a form takes
// when it gives none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"

namespace qv::forms {
namespace {

// Two groups of option buttons: three in a frame with a text box between
// them in tab order, two on the form itself. The frame is declared after
// the controls it holds and shares its tab index with the first of them.
struct Options : Form {
  OptionButton A{*this, "A"};
  TextBox Between{*this, "Between"};
  OptionButton B{*this, "B"};
  OptionButton C{*this, "C"};
  Frame Box{*this, "Box"};
  OptionButton Loose1{*this, "Loose1"};
  OptionButton Loose2{*this, "Loose2"};
  Timer Tick{*this, "Tick"};

  Options() : Form("Options") {
    for (Control* c : std::vector<Control*>{&A, &Between, &B, &C}) c->SetContainer(&Box);
    // Declared A, Between, B, C; tabbed C, A, Between, B.
    const std::vector<std::pair<Control*, int>> tabs = {
        {&C, 1}, {&Box, 1}, {&A, 2}, {&Between, 3}, {&B, 4}, {&Loose1, 5}, {&Loose2, 6}};
    for (auto [c, tab] : tabs) c->SetTabIndex(tab);
    Box.Move(500, 400, 3000, 1500);
    A.Move(100, 300, 1000, 255);
    Loose1.Move(200, 2100, 1200, 255);
    Loose2.Move(1500, 2100, 1200, 300);
    Tick.Move(9000, 9000, 100, 100);  // a timer has no box on the form
  }
};

std::vector<std::string> Names(const std::vector<Control*>& controls) {
  std::vector<std::string> names;
  for (const Control* c : controls) names.push_back(c->Name());
  return names;
}

std::vector<std::string> Names(const std::vector<OptionButton*>& buttons) {
  return Names(std::vector<Control*>(buttons.begin(), buttons.end()));
}

TEST(FormTabOrder, FollowsTabIndexAndKeepsCreationOrderForEqualIndexes) {
  Options f;
  EXPECT_EQ(Names(f.TabOrder()),
            (std::vector<std::string>{"Tick", "C", "Box", "A", "Between", "B", "Loose1", "Loose2"}));
}

TEST(OptionGroup, IsTheButtonsOfOneContainerInTabOrder) {
  Options f;
  const std::vector<std::string> framed = {"C", "A", "B"};
  for (const OptionButton* b : {&f.A, &f.B, &f.C}) EXPECT_EQ(Names(b->Group()), framed) << b->Name();
  EXPECT_EQ(Names(f.Loose2.Group()), (std::vector<std::string>{"Loose1", "Loose2"}));
  EXPECT_TRUE(f.A.SameGroup(f.C));
  EXPECT_FALSE(f.A.SameGroup(f.Loose1));
  EXPECT_FALSE(f.A.SameGroup(f.Between));

  // Selecting clears the rest of the group only.
  f.Loose1.SetValue(true);
  f.A.SetValue(true);
  f.B.SetValue(true);
  EXPECT_FALSE(f.A.Value());
  EXPECT_TRUE(f.B.Value());
  EXPECT_TRUE(f.Loose1.Value());
}

TEST(OptionGroup, HasOneTabStopAmongTheButtonsTheUserCanReach) {
  struct Case {
    const char* name;
    std::function<void(Options&)> set_up;
    const char* stop;  // the framed group's stop, or "" for none
  };
  const Case cases[] = {
      {"none selected: the first in tab order", [](Options&) {}, "C"},
      {"the selected button", [](Options& f) { f.B.SetValue(true); }, "B"},
      {"the first disabled: the next", [](Options& f) { f.C.SetEnabled(false); }, "A"},
      {"the selected hidden: the first shown",
       [](Options& f) {
         f.B.SetValue(true);
         f.B.SetVisible(false);
       },
       "C"},
      {"the frame disabled: none", [](Options& f) { f.Box.SetEnabled(false); }, ""},
      {"the frame hidden: none", [](Options& f) { f.Box.SetVisible(false); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options f;
    c.set_up(f);
    std::string stop;
    for (const OptionButton* b : {&f.A, &f.B, &f.C})
      if (b->IsGroupStop()) stop += b->Name();
    EXPECT_EQ(stop, c.stop);
    // The other group keeps its own stop.
    EXPECT_TRUE(f.Loose1.IsGroupStop());
    EXPECT_FALSE(f.Loose2.IsGroupStop());
  }
}

TEST(FormControlExtent, HoldsTheControlsOnTheFormWithAMargin) {
  Options f;
  // Right: the frame (500 + 3000); bottom: Loose2 (2100 + 300). A's box in
  // the frame, the timer and the buttons at 0 count for nothing more.
  EXPECT_EQ(f.ControlExtent(), (Extent{3500 + Form::kExtentMargin, 2400 + Form::kExtentMargin}));
  Form empty("Empty");
  EXPECT_EQ(empty.ControlExtent(), (Extent{Form::kExtentMargin, Form::kExtentMargin}));
}

}  // namespace
}  // namespace qv::forms
