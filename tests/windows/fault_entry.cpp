// SPDX-License-Identifier: MIT
// The program with handlers that fail, for the test of what the user sees then: the web button
// throws an error, the play button aborts silently. Built for the tests only.
#include "app/main.h"
#include "platform/application.h"

#include <stdexcept>

int main() {
    TApplication application;
    if (!Application->Initialize())
        return 1;
    Application->SetTitle("Harmodex");
    Application->CreateForm(Form1);
    Form1->Button1->OnClick = [](TObject*) { throw std::runtime_error("テスト用の例外"); };
    Form1->Button2->OnClick = [](TObject*) { throw EAbort(); };
    return Application->Run();
}
