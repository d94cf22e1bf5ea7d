// The module's entry hooks as a host's loader calls them. Own executable: the entry count
// lives in the module for the whole process.

#include <gtest/gtest.h>

#include "HostApplication.h"
#include "Module.h"
#include "PlugInstance.h"

using namespace Steinberg;
using namespace vst3host;

TEST(ModuleEntry, EntryAndExitAreCountedAndABalancedPairAlwaysSucceeds) {
  std::string error;
  auto module = Module::load(TOVRAK_BUNDLE, error, /*callEntry=*/false);
  ASSERT_TRUE(module) << error;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(module->enter());
    EXPECT_TRUE(module->enter());
    EXPECT_TRUE(module->exit());
    EXPECT_TRUE(module->exit());
  }
  // One exit too many: the count falls below zero.
  EXPECT_FALSE(module->exit());
  // A host that goes on regardless still gets a working factory.
  EXPECT_TRUE(module->enter());
  auto factory = module->factory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->countClasses(), 1);
}

TEST(ModuleEntry, LoadUseAndUnloadSeveralTimes) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::string error;
    auto module = Module::load(TOVRAK_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    auto factory = module->factory();
    ASSERT_TRUE(factory);
    HostApplication host;  // outlives the instance, which gives it back at terminate
    auto plug = PlugInstance::create(factory.get(), error);
    ASSERT_TRUE(plug) << error;
    ASSERT_EQ(plug->initialize(&host), kResultOk);
    EXPECT_EQ(plug->getState().size(), 56u);
  }
}

TEST(ModuleEntry, InitializeWithoutAHostContextIsSurvived) {
  std::string error;
  auto module = Module::load(TOVRAK_BUNDLE, error);
  ASSERT_TRUE(module) << error;
  auto factory = module->factory();
  auto plug = PlugInstance::create(factory.get(), error);
  ASSERT_TRUE(plug) << error;
  plug->initialize(nullptr);  // either answer will do
  EXPECT_EQ(plug->getState().size(), 56u);
}

TEST(ModuleEntry, TheModuleExportsTheThreeEntryPoints) {
  std::string error;
  auto module = Module::load(TOVRAK_BUNDLE, error, /*callEntry=*/false);
  ASSERT_TRUE(module) << error;
  EXPECT_NE(module->symbol("GetPluginFactory"), nullptr);
  EXPECT_NE(module->symbol("ModuleEntry"), nullptr);
  EXPECT_NE(module->symbol("ModuleExit"), nullptr);
  // The macOS names are not offered on Linux, and nothing of the framework leaks out.
  EXPECT_EQ(module->symbol("bundleEntry"), nullptr);
  EXPECT_EQ(module->symbol("InitModule"), nullptr);
  EXPECT_EQ(module->symbol("_Z10InitModulev"), nullptr);
}
