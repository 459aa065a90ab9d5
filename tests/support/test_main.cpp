#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/log.h"

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    mengine::LogSettings settings;
    settings.mirrorToStderr = std::getenv("MENGINE_TEST_LOG") != nullptr;
    mengine::logConfigure(settings);
    // A fatal report in a unit test fails that test instead of ending the run.
    mengine::logSetFatalHandler([](const std::string& line) {
        ADD_FAILURE() << "fatal report: " << line;
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
