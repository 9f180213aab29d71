#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/kernel/Nvml.h"
#include "support/FakeNvml.h"
#include "support/TempDir.h"

namespace lm {
namespace {

using test::FakeNvmlState;
using test::TempDir;

// The stub (tests/support/NvmlStub.c) built beside the tests; its device's name fills the
// whole buffer it is given, without a terminating NUL.
TEST(Nvml, ReadsALoadedLibraryAndEndsANameThatFillsTheBuffer) {
    TempDir driver;
    std::unique_ptr<NvmlLibrary> nvml = loadNvml(LM_NVML_STUB, driver.path().string());
    ASSERT_TRUE(nvml);
    ASSERT_TRUE(nvml->initialize());
    const auto device = nvml->deviceByIndex(0);
    ASSERT_TRUE(device);
    EXPECT_FALSE(nvml->deviceByIndex(1));
    EXPECT_EQ(nvml->gpuUtilization(*device), 42u);
    // 96 bytes, the size the library is told; the last one becomes the end of the name.
    EXPECT_EQ(nvml->deviceName(*device), std::string(95, 'N'));
}

TEST(Nvml, WithoutTheDriverFolderTheLibraryIsNotLoaded) {
    TempDir driver;
    EXPECT_FALSE(loadNvml(LM_NVML_STUB, driver.file("nvidia")));
    EXPECT_FALSE(loadNvml(driver.file("libnvidia-ml.so.1"), driver.path().string()));
}

// The chip name and the GPU reader both ask at each start: a missing library is looked for
// (and said to be missing) once, a present one is given to each.
TEST(Nvml, AnAbsentLibraryIsAskedForOnce) {
    FakeNvmlState present;
    const NvmlLoader loadPresent = rememberingAbsence(present.loader());
    EXPECT_TRUE(loadPresent());
    EXPECT_TRUE(loadPresent());
    EXPECT_EQ(present.loads, 2);

    FakeNvmlState absent;
    absent.installed = false;
    const NvmlLoader loadAbsent = rememberingAbsence(absent.loader());
    const NvmlLoader copy = loadAbsent;
    EXPECT_FALSE(loadAbsent());
    EXPECT_FALSE(loadAbsent());
    EXPECT_FALSE(copy());
    EXPECT_EQ(absent.loads, 1);
}

}  // namespace
}  // namespace lm
