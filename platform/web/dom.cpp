// SPDX-License-Identifier: MIT
#include "dom.h"

#include "platform/application.h"

#include <cstdlib>
#include <emscripten.h>

namespace {

// Elements are numbered in a table of the module's; 0 is the body.
EM_JS(int, DomCreateJs, (const char* tag), {
    if (!Module.harmodexNodes)
        Module.harmodexNodes = [document.body];
    Module.harmodexNodes.push(document.createElement(UTF8ToString(tag)));
    return Module.harmodexNodes.length - 1;
});

EM_JS(void, DomAppendJs, (int parent, int child),
      { Module.harmodexNodes[parent].appendChild(Module.harmodexNodes[child]); });

EM_JS(void, DomRemoveJs, (int element), {
    const node = Module.harmodexNodes[element];
    if (node) {
        node.remove();
        Module.harmodexNodes[element] = null;
    }
});

EM_JS(void, DomSetAttributeJs, (int element, const char* name, const char* value), {
    const node = Module.harmodexNodes[element];
    const text = UTF8ToString(value);
    if (text)
        node.setAttribute(UTF8ToString(name), text);
    else
        node.removeAttribute(UTF8ToString(name));
});

EM_JS(void, DomSetStyleJs, (int element, const char* property, const char* value), {
    Module.harmodexNodes[element].style.setProperty(UTF8ToString(property), UTF8ToString(value));
});

EM_JS(void, DomSetTextJs, (int element, const char* text),
      { Module.harmodexNodes[element].textContent = UTF8ToString(text); });

EM_JS(void, DomSetDocumentTitleJs, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, DomFocusJs, (int element), { Module.harmodexNodes[element].focus(); });

EM_JS(int, DomHasFocusJs, (int element), {
    const node = Module.harmodexNodes[element];
    return node && node.contains(document.activeElement) ? 1 : 0;
});

EM_JS(double, DomPixelRatioJs, (), { return window.devicePixelRatio || 1; });

// The events an element passes on, with the numbers of TDomEvent, TDomKey and TDomInput.
EM_JS(void, DomListenJs, (int element, void* target), {
    const node = Module.harmodexNodes[element];
    const keys = {
        ArrowDown : 1,
        ArrowUp : 2,
        PageUp : 3,
        PageDown : 4,
        Enter : 5,
        Escape : 6,
        F4 : 7,
        Tab : 8,
        Backspace : 9
    };
    const inputs = {
        insertText : 1,
        insertReplacementText : 1,
        insertCompositionText : 2,
        deleteContentBackward : 3,
        deleteContentForward : 4,
        insertFromPaste : 5
    };
    const send = function(event, kind, value, text) {
        Module.harmodexEventText = text || "";
        if (Module._HarmodexDomEvent(target, kind, value))
            event.preventDefault();
        Module.harmodexEventText = "";
    };
    /* A mouse's notch is one step, however many pixels the system makes of it; a touchpad's
       small moves add up to one. */
    let wheelRest = 0;
    const item = function(event) {
        const found = event.target.closest("[data-index]");
        return found && node.contains(found) ? Number(found.dataset.index) : -1;
    };
    node.addEventListener(
        "click", function(event) {
            const index = item(event);
            if (index >= 0)
                send(event, 12, index);
            else
                send(event, 1, 0);
        });
    node.addEventListener(
        "keydown", function(event) {
            const modifiers = (event.altKey ? 0x100 : 0) | (event.ctrlKey ? 0x200 : 0) |
                              (event.shiftKey ? 0x400 : 0) | (event.metaKey ? 0x800 : 0);
            send(event, 2, (keys[event.key] || 0) | modifiers);
        });
    node.addEventListener(
        "beforeinput",
        function(event) { send(event, 3, inputs[event.inputType] || 0, event.data); });
    node.addEventListener(
        "input", function(event) { send(event, 4, 0); });
    node.addEventListener(
        "compositionstart", function(event) { send(event, 5, 0); });
    node.addEventListener(
        "compositionend", function(event) { send(event, 6, 0, event.data); });
    node.addEventListener("wheel",
                          function(event) {
                              const scale = [ 1, 40, 400 ][event.deltaMode] || 1;
                              const pixels = event.deltaY * scale;
                              wheelRest = Math.abs(pixels) >= 50 ? pixels : wheelRest + pixels;
                              const notch = Math.abs(wheelRest) >= 50 ? Math.sign(wheelRest) : 0;
                              if (notch)
                                  wheelRest = 0;
                              send(event, 7, notch);
                          },
                          {passive : false});
    node.addEventListener(
        "focusin", function(event) { send(event, 8, 0); });
    node.addEventListener(
        "focusout", function(event) { send(event, 9, 0); });
    node.addEventListener(
        "mousedown", function(event) {
            const index = item(event);
            if (index >= 0)
                event.preventDefault(); /* the field keeps the focus */
            else
                send(event, 10, event.target.closest("[data-toggle]") ? 1 : 0);
        });
    node.addEventListener(
        "mousemove", function(event) {
            const index = item(event);
            if (index >= 0)
                send(event, 11, index);
        });
});

// The event text as UTF-16 in memory of the module's; the caller frees it.
EM_JS(char16_t*, DomEventTextJs, (int* length), {
    const text = Module.harmodexEventText || "";
    const buffer = _malloc(text.length * 2 + 2);
    for (let i = 0; i < text.length; ++i)
        HEAPU16[(buffer >> 1) + i] = text.charCodeAt(i);
    HEAP32[length >> 2] = text.length;
    return buffer;
});

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int HarmodexDomEvent(TEventTarget* target, int kind, int value) {
    try {
        return target->Event(static_cast<TDomEvent>(kind), value) ? 1 : 0;
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
        return 0;
    }
}

namespace Dom {

int Create(std::string_view tag) {
    return DomCreateJs(std::string(tag).c_str());
}

void Append(int parent, int child) {
    DomAppendJs(parent, child);
}

void Remove(int element) {
    DomRemoveJs(element);
}

void SetAttribute(int element, std::string_view name, std::string_view value) {
    DomSetAttributeJs(element, std::string(name).c_str(), std::string(value).c_str());
}

void SetStyle(int element, std::string_view property, std::string_view value) {
    DomSetStyleJs(element, std::string(property).c_str(), std::string(value).c_str());
}

void SetText(int element, std::string_view text) {
    DomSetTextJs(element, std::string(text).c_str());
}

void SetDocumentTitle(std::string_view title) {
    DomSetDocumentTitleJs(std::string(title).c_str());
}

void Focus(int element) {
    DomFocusJs(element);
}

bool HasFocus(int element) {
    return DomHasFocusJs(element) != 0;
}

double PixelRatio() {
    return DomPixelRatioJs();
}

std::string Pixels(int length) {
    return std::to_string(length) + "px";
}

void Listen(int element, TEventTarget& target) {
    DomListenJs(element, &target);
}

std::u16string EventText() {
    int length = 0;
    char16_t* text = DomEventTextJs(&length);
    std::u16string result(text, static_cast<std::size_t>(length));
    std::free(text);
    return result;
}

} // namespace Dom
