// SPDX-License-Identifier: MIT
// Loads the built plug-in the way a host player does: by file, through its one
// export, and drives the callbacks through the descriptor alone.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugin/module.h"
#include "tests/support/descriptor_expectation.h"

namespace {

using QueryFn = km::ModuleDescriptor* (*)();

class LoadedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(KM_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    query_ = reinterpret_cast<QueryFn>(dlsym(handle_, "QueryModule"));
    ASSERT_NE(query_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void* handle_ = nullptr;
  QueryFn query_ = nullptr;
};

TEST_F(LoadedPlugin, DescriptorAsTheHostReadsIt) {
  km::ModuleDescriptor* d = query_();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(query_(), d);
  const km::test::DescriptorExpectation& want = km::test::ExpectedDescriptor;
  EXPECT_EQ(d->version, want.version);
  EXPECT_EQ(d->kind, want.kind);
  ASSERT_NE(d->name, nullptr);
  EXPECT_EQ(std::memcmp(d->name, want.name, want.nameBytes), 0);
  ASSERT_NE(d->init, nullptr);
  ASSERT_NE(d->render, nullptr);
  EXPECT_EQ(d->hookA(), want.hookAnswer);
  EXPECT_EQ(d->hookB(), want.hookAnswer);
  EXPECT_EQ(d->init(), want.initAnswer);
  EXPECT_EQ(d->init(), want.initAnswer);
}

TEST_F(LoadedPlugin, InternalSymbolsAreNotVisible) {
  EXPECT_EQ(dlsym(handle_, "_ZN2km10VisualInitEv"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_ZN2km9NextRandomEv"), nullptr);
}

TEST_F(LoadedPlugin, RendersIntoAHostBuffer) {
  km::ModuleDescriptor* d = query_();
  ASSERT_EQ(d->init(), 500);
  std::vector<std::uint32_t> buffer(64 * 48, 0x00102030u);
  for (int frame = 0; frame < 30; ++frame) {
    ASSERT_EQ(d->render(buffer.data(), 64, 48, 64), 1);
  }
}


// A player may load and unload visualisations many times an hour: 10,000
// load/init/render/unload cycles leave the process's resident memory where
// the first hundred left it (the generator's thread-local word goes with the
// library). Not measured under AddressSanitizer, whose quarantine holds on to
// freed memory on purpose.
TEST(PluginLifecycle, TenThousandLoadsAndUnloadsLeaveNothingBehind) {
  const auto residentKilobytes = [] {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f != nullptr) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
  };
  std::vector<std::uint32_t> buffer(32 * 24, 0u);
  long before = 0;
  for (int cycle = 0; cycle < 10000; ++cycle) {
    void* handle = dlopen(KM_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << "cycle " << cycle << ": " << dlerror();
    const auto query = reinterpret_cast<QueryFn>(dlsym(handle, "QueryModule"));
    ASSERT_NE(query, nullptr);
    km::ModuleDescriptor* d = query();
    ASSERT_EQ(d->init(), 500);
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(d->render(buffer.data(), 32, 24, 32), 1);
    ASSERT_EQ(dlclose(handle), 0);
    if (cycle == 100) before = residentKilobytes();
  }
#if defined(__SANITIZE_ADDRESS__)
  static_cast<void>(before);
#else
  EXPECT_LT(residentKilobytes(), before + 512) << "resident memory grew from " << before << " KB";
#endif
}

}  // namespace
