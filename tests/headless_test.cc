// The front-end without a screen: any form written out as text, a modal form
// answered by its unattended answer, and the loop that fires a form's timers
// once their interval has passed, second by second of the clock.
#include "headless/headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "common/services.h"
#include "forms/controls.h"
#include "headless/form_text.h"
#include "platform/fake/fake_platform.h"

namespace qv::headless {
namespace {

// A small dialog of every kind of control, laid out as a designer would:
// a label a little lower than the box beside it, a frame holding options.
struct Dialog : forms::Form {
  forms::Label NameLabel{*this, "NameLabel"};
  forms::TextBox Name{*this, "Name"};
  forms::Label Count{*this, "Count"};
  forms::CheckBox Daily{*this, "Daily"};
  forms::Frame When{*this, "When"};
  forms::OptionButton Morning{*this, "Morning"};
  forms::OptionButton Evening{*this, "Evening"};
  forms::ListBox Items{*this, "Items"};
  forms::TextBox Notes{*this, "Notes"};
  forms::Label Hidden{*this, "Hidden"};
  forms::CommandButton Ok{*this, "Ok"};
  forms::Timer Tick{*this, "Tick"};

  Dialog() : Form("Dialog") {
    SetCaption("&Edit Event");
    Name.Move(1200, 100, 2000, 315);
    // The label is declared before the box and sits 45 lower, yet the expected text puts "Name:",
    // the box's text and Count on one row, in the order of their left edges.
    NameLabel.Move(100, 145, 1000, 255);
    NameLabel.SetCaption("&Name:");
    Name.SetText("Backup");
    Count.Move(3300, 150, 900, 255);
    // A doubled ampersand is written as one "&", while the single "&" of the other captions does
    // not appear in the text.
    Count.SetCaption("3 && more");
    Daily.Move(100, 600, 2000, 255);
    Daily.SetCaption("&Daily");
    // Checked with 1, so its row reads "[x] Daily".
    Daily.SetValue(1);
    When.Move(100, 1000, 3000, 900);
    When.SetCaption("When");
    // Both options go inside the frame, and the expected text writes their row right after the
    // frame's caption "When".
    for (forms::OptionButton* o : {&Morning, &Evening}) o->SetContainer(&When);
    Morning.Move(100, 300, 1200, 255);
    Morning.SetCaption("Morning");
    Evening.Move(1400, 300, 1200, 255);
    Evening.SetCaption("Evening");
    // Only Evening is set, so it reads "(o)" and Morning "( )".
    Evening.SetValue(true);
    Items.Move(100, 2000, 3000, 900);
    Items.AddItem("first");
    Items.AddItem("second");
    Notes.Move(100, 3000, 3000, 900);
    Notes.MultiLine = true;
    // The CRLF splits the text into two rows of the output.
    Notes.SetText("line 1\r\nline 2");
    Hidden.Move(100, 4000, 1000, 255);
    Hidden.SetCaption("not shown");
    // A hidden control is left out: "not shown" is absent from the expected text.
    Hidden.SetVisible(false);
    // The button's caption "OK" is absent from the expected text, though its top matches Daily's.
    Ok.Move(3300, 600, 900, 375);
    Ok.SetCaption("OK");
  }
};

TEST(HeadlessFormText, WritesWhatTheWindowShowsRowByRow) {
  Dialog dialog;
  EXPECT_EQ(FormText(dialog),
            "Edit Event\n"
            "Name: Backup 3 & more\n"
            "[x] Daily\n"
            "When\n"
            "( ) Morning (o) Evening\n"
            "first\n"
            "second\n"
            "line 1\n"
            "line 2\n");
}

// Shared by the run tests: the fake platform gives both the platform and the clock, HeadlessUi
// writes to err, and stop is the flag passed to Run.
struct Headless {
  platform::FakePlatform fake;
  std::ostringstream err;
  HeadlessUi ui{err};
  Services services{fake, fake.clock, ui};
  std::atomic<bool> stop{false};
};

TEST(HeadlessUi, AModalFormIsWrittenOutAndGetsItsUnattendedAnswerOrIsClosed) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "closed");
    Headless run;
    Dialog dialog;
    bool loaded = false, clicked = false;
    dialog.Load = [&] { loaded = true; };
    dialog.Ok.Click = [&] { clicked = true; };
    // Without an answer the form is closed instead, and Ok's Click never runs.
    if (answered) dialog.unattended_answer = &dialog.Ok;

    run.ui.ShowModal(dialog);

    EXPECT_TRUE(loaded);
    EXPECT_EQ(clicked, answered);
    EXPECT_TRUE(dialog.Unloaded()) << "a modal show returns once its form is gone";
    // The whole output is the form's text followed by one line: the answer button's caption, or
    // the closed notice.
    EXPECT_EQ(run.err.str(), FormText(dialog) + (answered ? "Answer: OK\n" : "Closed unanswered\n"));
  }
}

TEST(HeadlessRun, FiresEachTimerOnceItsIntervalHasPassedUntilStopped) {
  Headless run;
  forms::Form form("Timers");
  forms::Timer every_second(form, "EverySecond"), every_third(form, "EveryThird"), off(form, "Off");
  every_second.SetInterval(1000);
  every_third.SetInterval(2500);  // a whole second at most apart: every third tick
  off.SetInterval(1000);
  // Disabled, Off never fires despite its interval.
  off.SetEnabled(false);
  std::vector<std::string> fired;
  for (forms::Timer* t : {&every_second, &every_third, &off})
    t->TimerEvent = [&fired, t] { fired.push_back(t->Name()); };
  int ticks = 0;
  // The fake clock calls on_wait at each wait; the seventh raises stop, and six seconds are
  // expected to have passed. At 2500 ms EveryThird falls short at 1 s and 2 s, fires at 3 s and
  // again at 6 s, each time after EverySecond in that tick.
  run.fake.clock.on_wait = [&] {
    if (++ticks > 6) run.stop = true;
  };
  const DateValue start = run.fake.clock.Now();

  EXPECT_EQ(headless::Run(form, run.services, run.stop), 0);

  EXPECT_EQ(fired, (std::vector<std::string>{"EverySecond", "EverySecond", "EverySecond", "EveryThird",
                                             "EverySecond", "EverySecond", "EverySecond", "EveryThird"}));
  EXPECT_EQ(DateDiffSeconds(start, run.fake.clock.Now()), 6) << "one second of the clock per tick";
}

// Unloading the form inside its own timer event ends Run although stop is never set; fired stays
// 2, so no tick follows the unload.
TEST(HeadlessRun, EndsWhenTheFormUnloads) {
  Headless run;
  forms::Form form("Once");
  forms::Timer tick(form, "Tick");
  tick.SetInterval(1000);
  int fired = 0;
  tick.TimerEvent = [&] {
    if (++fired == 2) form.Unload();
  };
  EXPECT_EQ(headless::Run(form, run.services, run.stop), 0);
  EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace qv::headless
