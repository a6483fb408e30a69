// SPDX-License-Identifier: MIT
// The program with handlers that fail, for the test of what the user sees then: the web button
// throws an error, the play button aborts silently. Each handler first writes a line to the
// standard output, so that a test sees the press arrived even where nothing is to be seen.
// Built for the tests only.
#include "app/main.h"
#include "platform/application.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {
void Ran(const char* handler) {
    std::printf("ran %s\n", handler);
    std::fflush(stdout);
}
} // namespace

int main() {
    auto application = std::make_unique<TApplication>();
    if (!Application->Initialize())
        return 1;
    Application->SetTitle("Harmodex");
    Application->CreateForm(Form1);
    Form1->Button1->OnClick = [](TObject*) {
        Ran("Button1Click");
        throw std::runtime_error("テスト用の例外");
    };
    Form1->Button2->OnClick = [](TObject*) {
        Ran("Button2Click");
        throw EAbort();
    };
    return RunApplication(std::move(application));
}
