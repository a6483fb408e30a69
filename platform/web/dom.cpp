// SPDX-License-Identifier: MIT
#include "dom.h"

#include "platform/application.h"

#include <cstdlib>
#include <emscripten.h>
#include <span>
#include <string>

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

// The numbers of TDomEvent, TDomKey and TDomInput, by the names the JavaScript side looks them
// up by: the events by their names here, the keys by KeyboardEvent.key, the inputs by
// InputEvent.inputType, the modifiers by KeyboardEvent's property.
struct TDomNumber {
    const char* Name;
    int Number;
};

constexpr int Number(TDomEvent event) {
    return static_cast<int>(event);
}

constexpr TDomNumber EventNumbers[] = {
    {"Click", Number(TDomEvent::Click)},
    {"KeyDown", Number(TDomEvent::KeyDown)},
    {"BeforeInput", Number(TDomEvent::BeforeInput)},
    {"Input", Number(TDomEvent::Input)},
    {"CompositionStart", Number(TDomEvent::CompositionStart)},
    {"CompositionEnd", Number(TDomEvent::CompositionEnd)},
    {"Wheel", Number(TDomEvent::Wheel)},
    {"Blur", Number(TDomEvent::Blur)},
    {"MouseDown", Number(TDomEvent::MouseDown)},
    {"ItemHover", Number(TDomEvent::ItemHover)},
    {"ItemClick", Number(TDomEvent::ItemClick)},
};
constexpr TDomNumber KeyNumbers[] = {
    {"ArrowDown", KeyDown}, {"ArrowUp", KeyUp},
    {"PageUp", KeyPageUp},  {"PageDown", KeyPageDown},
    {"Enter", KeyEnter},    {"Escape", KeyEscape},
    {"F4", KeyF4},          {"Backspace", KeyBackspace},
};
constexpr TDomNumber ModifierNumbers[] = {
    {"altKey", KeyAlt},
    {"ctrlKey", KeyOtherModifier},
    {"shiftKey", KeyOtherModifier},
    {"metaKey", KeyOtherModifier},
};
constexpr TDomNumber InputNumbers[] = {
    {"insertText", InputText},
    {"insertReplacementText", InputText},
    {"deleteContentBackward", InputBackspace},
};

// The tables as a JSON object of objects, for JSON.parse.
std::string NumbersJson() {
    std::string json = "{";
    const auto add = [&json](const char* table, std::span<const TDomNumber> numbers) {
        if (json.size() > 1)
            json += ',';
        json += '"' + std::string(table) + "\":{";
        for (const TDomNumber& number : numbers) {
            if (json.back() != '{')
                json += ',';
            json += '"' + std::string(number.Name) + "\":" + std::to_string(number.Number);
        }
        json += '}';
    };
    add("events", EventNumbers);
    add("keys", KeyNumbers);
    add("modifiers", ModifierNumbers);
    add("inputs", InputNumbers);
    return json + '}';
}

EM_JS(void, DomNumbersJs, (const char* json),
      { Module.harmodexDomNumbers = JSON.parse(UTF8ToString(json)); });

// The events an element passes on, as the numbers above.
EM_JS(void, DomListenJs, (int element, void* target), {
    const node = Module.harmodexNodes[element];
    const numbers = Module.harmodexDomNumbers;
    const events = numbers.events;
    const send = function(event, kind, value, text) {
        Module.harmodexEventText = text || "";
        if (Module._HarmodexDomEvent(target, kind, value))
            event.preventDefault();
        Module.harmodexEventText = "";
    };
    /* The wheel in the desktops' 1/120 of a notch, upwards. A notch is three lines, as desktops
       scroll them, or 48 pixels: no more than the least a browser makes of a mouse's notch, so
       that each notch steps. A mouse sends each notch as an event of its own, and a touchpad
       many small ones: no event counts for more than a notch, however many pixels the system
       makes of it. */
    const wheelUnits = function(event) {
        const perUnit = [ 48 / 120, 3 / 120, 1 / 120 ][event.deltaMode] || 48 / 120;
        const units = Math.round(event.deltaY / perUnit);
        return -Math.max(-120, Math.min(120, units));
    };
    const item = function(event) {
        const found = event.target.closest("[data-index]");
        return found && node.contains(found) ? Number(found.dataset.index) : -1;
    };
    node.addEventListener(
        "click", function(event) {
            const index = item(event);
            if (index >= 0)
                send(event, events.ItemClick, index);
            else
                send(event, events.Click, 0);
        });
    node.addEventListener(
        "keydown", function(event) {
            let modifiers = 0;
            for (const name in numbers.modifiers)
                if (event[name])
                    modifiers |= numbers.modifiers[name];
            send(event, events.KeyDown, (numbers.keys[event.key] || 0) | modifiers);
        });
    node.addEventListener(
        "beforeinput", function(event) {
            send(event, events.BeforeInput, numbers.inputs[event.inputType] || 0, event.data);
        });
    node.addEventListener(
        "input", function(event) { send(event, events.Input, 0); });
    node.addEventListener(
        "compositionstart", function(event) { send(event, events.CompositionStart, 0); });
    node.addEventListener(
        "compositionend", function(event) { send(event, events.CompositionEnd, 0, event.data); });
    node.addEventListener("wheel",
                          function(event) { send(event, events.Wheel, wheelUnits(event)); },
                          {passive : false});
    node.addEventListener(
        "focusout", function(event) { send(event, events.Blur, 0); });
    /* A finger cannot aim at a list's small arrow: its tap anywhere on the list counts as one on
       the arrow. The mouse events that follow a tap say nothing of the finger; the pointer
       events before them do. */
    let finger = false;
    node.addEventListener(
        "pointerdown", function(event) { finger = event.pointerType != "mouse"; });
    node.addEventListener(
        "mousedown", function(event) {
            const index = item(event);
            if (index >= 0)
                event.preventDefault(); /* the field keeps the focus */
            else
                send(event, events.MouseDown,
                     finger || event.target.closest("[data-toggle]") ? 1 : 0);
            finger = false;
        });
    node.addEventListener(
        "mousemove", function(event) {
            const index = item(event);
            if (index >= 0)
                send(event, events.ItemHover, index);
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

std::string Pixels(double length) {
    return std::to_string(length) + "px";
}

void Listen(int element, TEventTarget& target) {
    static const bool numbered = (DomNumbersJs(NumbersJson().c_str()), true);
    (void)numbered;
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
