// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include "platform/web_address.h"

#include <emscripten.h>
#include <string>

namespace {

// A new tab that cannot reach back into the program's page.
EM_JS(void, OpenTabJs, (const char* address),
      { window.open(UTF8ToString(address), "_blank", "noopener"); });

} // namespace

bool OpenWebAddress(const TForm*, std::string_view address) {
    if (!IsWebAddress(address))
        return false;
    OpenTabJs(std::string(address).c_str());
    return true;
}
