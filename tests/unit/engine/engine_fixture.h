// A started engine for tests that run script text through the host entry
// points, as the host program does, in console mode.
#pragma once

#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string_view>

inline int32_t RunScriptText(std::string_view text) {
  DynString source = DynStrFromView(text);
  int32_t result = Quorvelin_Run(0, source, 1, 0, 0, 0, 0, RunModeConsole, 0);
  DynStrFree(source);
  return result;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformMessageQueueClear();
    DynString text = DynStrFromView("test");
    ASSERT_EQ(Quorvelin_Init(0, 0x1000, text), 0);
    DynStrFree(text);
  }
  void TearDown() override {
    Quorvelin_Release(0);
    PlatformMessageQueueClear();
  }
};
