/*
 * Test entry point. With --skip-without-display and an unset or empty DISPLAY, it runs the tests
 * without creating a QApplication, so each test sees Skipped() and skips itself.
 */
#include "GlTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
bool g_skip = false;
}

bool glwidgettest::Skipped() { return g_skip; }

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--skip-without-display") == 0) {
            const char* d = std::getenv("DISPLAY");
            g_skip = !d || !*d;
        }
    ::testing::InitGoogleTest(&argc, argv);
    if (g_skip)
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
