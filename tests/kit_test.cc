#include "stayrix/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"
#include "stayrix/traced.h"

namespace qv::stayrix {
namespace {

TEST(Kit, FramesCarryDepthIndentAndLabels) {
  Kit kit;
  kit.sxPUSH("SCHEDU~1", "SUB FILLLISTWITHEVENTS", "(ThisList=<ListBox>)");
  kit.sxPUSH("COMMON", "FUNCTION READINI", "(a=1)");
  kit.sxPUSH("frmScheduleTime", "SUB CANCELBUTTON_CLICK", "()");
  EXPECT_EQ(kit.TraceDepth(), 3);
  EXPECT_EQ(kit.TraceStack(1), " 1 : SCHEDU~1 : SUB FILLLISTWITHEVENTS : (ThisList=<ListBox>)");
  EXPECT_EQ(kit.TraceStack(3), " 3 : \t\tfrmScheduleTime : SUB CANCELBUTTON_CLICK : ()");
  kit.sxPOP("frmScheduleTime", "SUB CANCELBUTTON_CLICK", "");
  EXPECT_EQ(kit.TraceStack(3), "");
  EXPECT_EQ(kit.TraceDepth(), 2);
  EXPECT_EQ(kit.EventCount(), 4);
}

TEST(Kit, AnUnbalancedPopChangesNothing) {
  Kit kit;
  kit.sxPUSH("COMMON", "FUNCTION READINI", "()");
  kit.sxPOP("COMMON", "SUB WRITEINI", "");
  kit.sxPOP("PRINT", "FUNCTION READINI", "");
  EXPECT_EQ(kit.TraceDepth(), 1);
  EXPECT_EQ(kit.EventCount(), 1);
  EXPECT_EQ(kit.TraceStack(1), " 1 : COMMON : FUNCTION READINI : ()");
}

TEST(Kit, FramesBeyondTheCapacityAreCountedNotRecorded) {
  Kit kit;
  for (int i = 0; i < 1005; ++i) kit.sxPUSH("M", "SUB P" + std::to_string(i), "()");
  EXPECT_EQ(kit.TraceDepth(), 1005);
  EXPECT_EQ(kit.TraceStack(1000).substr(0, 8), " 1000 : ");
  for (int i = 1004; i >= 0; --i) kit.sxPOP("M", "SUB P" + std::to_string(i), "");
  EXPECT_EQ(kit.TraceDepth(), 0);
  EXPECT_EQ(kit.TraceStack(1), "");
}

TEST(Kit, DisabledTracesNothing) {
  Kit kit;
  kit.Disabled = true;
  kit.sxPUSH("M", "SUB P", "()");
  EXPECT_EQ(kit.TraceDepth(), 0);
  EXPECT_FALSE(kit.sxERROR(5, 0, "x"));
}

TEST(Traced, AnErrorAbandonsTheProcedureAndUnwindsItsCallees) {
  Kit kit;
  std::vector<ErrorReport> reports;
  kit.SetErrorSink([&](const ErrorReport& r) {
    reports.push_back(r);
    return false;
  });
  std::string result;
  bool after_error = false;
  Traced(kit, "SCHEDU~1", "SUB TICKTIMER_TIMER", "()", [&] {
    result = "composed so far";
    // A callee without a handler of its own leaves its frame open.
    TracedNoHandler(kit, "SCHEDU~1", "SUB RUNEVENT", "(ThisEvent=<EventType>)",
                    [] { Raise(kErrTypeMismatch); });
    after_error = true;
  });
  EXPECT_EQ(result, "composed so far");
  EXPECT_FALSE(after_error);
  EXPECT_EQ(kit.TraceDepth(), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, 13);
  EXPECT_EQ(reports[0].description, "Type mismatch");
  EXPECT_EQ(reports[0].module, "SCHEDU~1");
  EXPECT_EQ(reports[0].procedure, "SUB RUNEVENT");
  ASSERT_EQ(reports[0].calls.size(), 2u);
  EXPECT_EQ(reports[0].calls[1], " 2 : \tSCHEDU~1 : SUB RUNEVENT : (ThisEvent=<EventType>)");
}

TEST(Traced, OutOfMemoryBecomesError7) {
  Kit kit;
  int number = 0;
  kit.SetErrorSink([&](const ErrorReport& r) {
    number = r.number;
    return false;
  });
  Traced(kit, "M", "SUB P", "()", [] { throw std::bad_alloc(); });
  EXPECT_EQ(number, kErrOutOfMemory);
  EXPECT_EQ(kit.TraceDepth(), 0);
}

TEST(Traced, ArgumentText) {
  EXPECT_EQ(ArgText({}), "()");
  EXPECT_EQ(ArgText({{"ThisEventIndex", "3"}}), "(ThisEventIndex=3)");
  EXPECT_EQ(ArgText({{"a", ""}, {"b", "x"}}), "(a=, b=x)");
}

}  // namespace
}  // namespace qv::stayrix
