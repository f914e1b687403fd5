// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/module.h"
#include "scene/scene.h"
#include "scene/internal/state.h"
#include "tests/support/descriptor_expectation.h"

namespace km {
namespace {

TEST(Module, DescriptorFieldsAndName) {
  ModuleDescriptor* d = QueryModule();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(QueryModule(), d);
  EXPECT_EQ(d->version, test::ExpectedDescriptor.version);
  EXPECT_EQ(d->kind, test::ExpectedDescriptor.kind);
  EXPECT_EQ(d->init, &VisualInit);
  EXPECT_EQ(d->render, &VisualRender);
  EXPECT_EQ(d->hookA, &VisualHookA);
  EXPECT_EQ(d->hookB, &VisualHookB);
  ASSERT_NE(d->name, nullptr);
  EXPECT_EQ(std::memcmp(d->name, test::ExpectedDescriptor.name, test::ExpectedDescriptor.nameBytes),
            0);
}

TEST(Module, FieldOrderMatchesTheBinaryLayout) {
  // Seven consecutive slots of pointer size on a native build (32-bit words on
  // i386, where the layout is also checked at compile time).
  constexpr std::size_t slot = sizeof(void*);
  EXPECT_EQ(offsetof(ModuleDescriptor, version), 0 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, name), 1 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, kind), 2 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, init), 3 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, render), 4 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, hookA), 5 * slot);
  EXPECT_EQ(offsetof(ModuleDescriptor, hookB), 6 * slot);
  EXPECT_EQ(sizeof(ModuleDescriptor), 7 * slot);
}

TEST(Module, QueryDoesNotInitialiseAndHooksAnswerOne) {
  // QueryModule does no work: the camera keeps whatever it held. It holds
  // values no init leaves (init sets 100, 100, 1), so the test fails
  // however many inits ran earlier in this process.
  const Camera saved = camera;
  camera = {-7.25, 3.5, 42.0};
  const Camera before = camera;
  (void)QueryModule();
  EXPECT_EQ(std::memcmp(&before, &camera, sizeof camera), 0);
  EXPECT_EQ(QueryModule()->hookA(), test::ExpectedDescriptor.hookAnswer);
  EXPECT_EQ(QueryModule()->hookB(), test::ExpectedDescriptor.hookAnswer);
  EXPECT_EQ(std::memcmp(&before, &camera, sizeof camera), 0);
  camera = saved;
}

TEST(Module, InitAnswers500EveryTime) {
  EXPECT_EQ(QueryModule()->init(), test::ExpectedDescriptor.initAnswer);
  EXPECT_EQ(QueryModule()->init(), test::ExpectedDescriptor.initAnswer);
}

}  // namespace
}  // namespace km
