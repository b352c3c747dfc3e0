// The main of every test that shows windows or reads pixels back: those need
// a QApplication on a real X display (run under xvfb-run). Listing the tests,
// which the build does to register them with CTest, needs no display, so no
// application is made for it.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
