// Loads the built plug-in the way a host player does: by file, through its one
// export, and drives the callbacks through the descriptor alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/module.h"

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
  EXPECT_EQ(d->version, 0u);
  EXPECT_EQ(d->kind, 6u);
  ASSERT_NE(d->name, nullptr);
  EXPECT_EQ(std::memcmp(d->name, "Kaleidomist v0.2", 17), 0);
  ASSERT_NE(d->init, nullptr);
  ASSERT_NE(d->render, nullptr);
  EXPECT_EQ(d->hookA(), 1);
  EXPECT_EQ(d->hookB(), 1);
  EXPECT_EQ(d->init(), 500);
  EXPECT_EQ(d->init(), 500);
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

}  // namespace
