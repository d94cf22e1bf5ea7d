/*
 * Checks that ModuleEntry and ModuleExit count the loads of a module and run its hooks only at the
 * two ends of a load cycle. InitModule and DeinitModule are defined here as call counters, and
 * sInitResult lets a test make initialisation fail. The tests share one process-wide entry count,
 * so they balance their entries and exits.
 */
#include <gtest/gtest.h>

#include "moduleentry.h"

namespace
{
int sInitCalls = 0;
int sDeinitCalls = 0;
bool sInitResult = true;
} // namespace

// The module hooks the entry calls; the plug-in defines them in the real module.
bool InitModule()
{
  ++sInitCalls;
  return sInitResult;
}

bool DeinitModule()
{
  ++sDeinitCalls;
  return true;
}

namespace
{

// Only the addresses matter, as two distinct module handles.
int sHandleA = 0;
int sHandleB = 0;

// Every test leaves the module's entry count at 0, as it found it.
struct ModuleEntryTest : ::testing::Test
{
  void SetUp() override
  {
    sInitCalls = 0;
    sDeinitCalls = 0;
    sInitResult = true;
  }
};

TEST_F(ModuleEntryTest, NullHandleIsNotCounted)
{
  EXPECT_TRUE(ModuleEntry(nullptr));
  EXPECT_EQ(sInitCalls, 0);
  EXPECT_EQ(Steinberg::moduleHandle, nullptr);
  // The null entry succeeded but was not counted, so there is nothing to exit.
  EXPECT_FALSE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 0);
}

TEST_F(ModuleEntryTest, HooksRunOnlyWhenTheCountLeavesAndReturnsToZero)
{
  EXPECT_TRUE(ModuleEntry(&sHandleA));
  EXPECT_EQ(sInitCalls, 1);
  EXPECT_EQ(Steinberg::moduleHandle, &sHandleA);

  EXPECT_TRUE(ModuleEntry(&sHandleB));
  // The count goes 1, 2 and stays at 2 for the null handle, so the two exits below bring it to 0.
  EXPECT_TRUE(ModuleEntry(nullptr));
  EXPECT_EQ(sInitCalls, 1);
  EXPECT_EQ(Steinberg::moduleHandle, &sHandleA);

  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 0);
  EXPECT_EQ(Steinberg::moduleHandle, &sHandleA);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 1);
  EXPECT_EQ(Steinberg::moduleHandle, nullptr);

  // Loaded again later in the process: a new cycle.
  EXPECT_TRUE(ModuleEntry(&sHandleB));
  EXPECT_EQ(sInitCalls, 2);
  EXPECT_EQ(Steinberg::moduleHandle, &sHandleB);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 2);
}

TEST_F(ModuleEntryTest, ExitBelowZeroIsRefusedAndTheNextEntryStillInitialises)
{
  // Refused exits must leave the count at 0, or the entry below would not be seen as the first
  // one.
  EXPECT_FALSE(ModuleExit());
  EXPECT_FALSE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 0);

  EXPECT_TRUE(ModuleEntry(&sHandleA));
  EXPECT_EQ(sInitCalls, 1);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 1);
  EXPECT_FALSE(ModuleExit());
}

TEST_F(ModuleEntryTest, FailedInitialisationIsNotCounted)
{
  sInitResult = false;
  EXPECT_FALSE(ModuleEntry(&sHandleA));
  EXPECT_EQ(sInitCalls, 1);
  EXPECT_EQ(Steinberg::moduleHandle, nullptr);
  EXPECT_FALSE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 0);

  // The failure leaves nothing behind, so a second attempt runs InitModule again.
  sInitResult = true;
  EXPECT_TRUE(ModuleEntry(&sHandleA));
  EXPECT_EQ(sInitCalls, 2);
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(sDeinitCalls, 1);
}

} // namespace
