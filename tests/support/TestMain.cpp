// The main of every test executable without widgets: a Qt application object, and XDG folders
// in a temporary place.
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!testsupport::prepareTestEnvironment(home))
        return 2;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return testsupport::finishTestRun(RUN_ALL_TESTS());
}
