// The main of the toolkit and user-interface test programs: the sandbox first, then a
// QApplication on the offscreen platform, then the tests.
#include "tests/support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime (up to GCC 13) takes a dynamic TLS block that malloc placed
// 16 bytes past a page boundary for one with an old glibc header, reads a bogus range from the
// two words before it, and its leak checker then crashes at exit ("Tracer caught signal 11"),
// after every test passed. Whether it happens depends only on where the heap puts the block
// (libjpeg's, or another plugin's, on the main thread). Not tracking dynamic TLS avoids it; the
// options of ASAN_OPTIONS still apply over this one.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    testing_support::TTestEnvironment::SetUp();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    testing_support::TTestEnvironment::TearDown();
    return result;
}
