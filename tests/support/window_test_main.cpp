// SPDX-License-Identifier: MIT
// The entry of the window tests: the application object as the program has it.
#include "platform/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Harmodex");
    return RUN_ALL_TESTS();
}
