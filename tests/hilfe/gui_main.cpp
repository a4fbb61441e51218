// main of the widget tests: headless application with the program's error net, then GoogleTest.
#include "vardelo/gui/anwendung.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    vardelo::gui::Anwendung app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
