// SPDX-License-Identifier: MIT
#pragma once

// The page's elements as the web backend handles them: each is known by a number, and its DOM
// events reach a C++ object. Texts are UTF-8 going in; what the page says comes back as UTF-16,
// as the page keeps it.

#include <string>
#include <string_view>

// The events an element passes on, and what comes with them. dom.cpp hands the JavaScript side
// these numbers by name.
enum class TDomEvent {
    Click = 1,
    KeyDown,          // a TDomKey with modifier bits
    BeforeInput,      // a TDomInput; the text in Dom::EventText
    Input,            // the field changed itself
    CompositionStart, // an input method starts composing
    CompositionEnd,   // and ends; what it commits in Dom::EventText
    Wheel,            // the wheel in 1/120 of a notch, positive upwards
    Blur,
    MouseDown, // 1 on the part that opens and closes a list, or a finger's anywhere
    ItemHover, // the mouse over an item of a list: its number
    ItemClick,
};

enum TDomKey {
    KeyOther = 0,
    KeyDown,
    KeyUp,
    KeyPageUp,
    KeyPageDown,
    KeyEnter,
    KeyEscape,
    KeyF4,
    KeyBackspace,
    KeyAlt = 0x100,
    KeyOtherModifier = 0x200, // Ctrl, Shift or Meta
    KeyModifiers = KeyAlt | KeyOtherModifier,
};

enum TDomInput {
    InputOther = 0,
    InputText,      // typed characters, and an input method's or phone keyboard's words
    InputBackspace, // deleteContentBackward
};

// Where an element's events go. Returns whether the page should leave out its own handling of
// the event (preventDefault).
class TEventTarget {
public:
    virtual ~TEventTarget() = default;
    virtual bool Event(TDomEvent kind, int value) = 0;
};

namespace Dom {

// The body of the document.
inline constexpr int Body = 0;

// A new element, not yet in the page.
int Create(std::string_view tag);
void Append(int parent, int child);
// Takes the element out of the page and forgets it.
void Remove(int element);
// An empty value removes the attribute.
void SetAttribute(int element, std::string_view name, std::string_view value);
void SetStyle(int element, std::string_view property, std::string_view value);
void SetText(int element, std::string_view text);
void SetDocumentTitle(std::string_view title);
void Focus(int element);
// Whether the element, or an element inside it, has the keyboard focus.
bool HasFocus(int element);
// Device pixels to a CSS pixel.
double PixelRatio();
// A length in CSS pixels.
std::string Pixels(int length);
std::string Pixels(double length);

// Passes the element's events to the target until the element is removed.
void Listen(int element, TEventTarget& target);
// The text of the event being handled: beforeinput's data, a composition's.
std::u16string EventText();

} // namespace Dom
