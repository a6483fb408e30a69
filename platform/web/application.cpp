// SPDX-License-Identifier: MIT
#include "peers.h"

#include <emscripten.h>

namespace {

// The message box: a modal dialog over the page with the title, the error icon, the text and
// OK, which closes it. Each box is a dialog of its own; the page goes on behind it.
EM_JS(void, ShowErrorJs, (const char* title, const char* text), {
    const dialog = document.createElement("dialog");
    dialog.className = "message";
    dialog.setAttribute("role", "alertdialog");
    const number = (Module.harmodexDialogs = (Module.harmodexDialogs || 0) + 1);
    const heading = document.createElement("div");
    heading.className = "message-title";
    heading.id = "message-title-" + number;
    heading.textContent = UTF8ToString(title);
    const body = document.createElement("div");
    body.className = "message-body";
    const icon = document.createElement("div");
    icon.className = "message-icon";
    icon.setAttribute("aria-hidden", "true");
    const message = document.createElement("p");
    message.className = "message-text";
    message.id = "message-text-" + number;
    message.textContent = UTF8ToString(text);
    body.append(icon, message);
    const buttons = document.createElement("div");
    buttons.className = "message-buttons";
    const ok = document.createElement("button");
    ok.type = "button";
    ok.textContent = "OK";
    ok.addEventListener(
        "click", function() { dialog.close(); });
    buttons.append(ok);
    dialog.append(heading, body, buttons);
    dialog.setAttribute("aria-labelledby", heading.id);
    dialog.setAttribute("aria-describedby", message.id);
    dialog.addEventListener(
        "close", function() { dialog.remove(); });
    document.body.append(dialog);
    dialog.showModal();
    ok.focus();
});

} // namespace

// The page is there for as long as the program runs.
bool TApplication::Initialize() {
    return true;
}

void TApplication::SetTitle(std::string_view title) {
    TitleText = title;
}

// A page is known by its address; there is no desktop entry to name.
void TApplication::SetDesktopName(std::string_view) {}

// The browser's event loop runs the handlers. The program's objects stay alive with the page:
// main never returns, and nothing is destroyed.
int TApplication::Run() {
    if (!Main)
        return 0;
    Main->Show();
    emscripten_exit_with_live_runtime();
    return 0;
}

void TApplication::ShowError(const std::string& text) {
    ShowErrorJs(TitleText.c_str(), text.c_str());
}
