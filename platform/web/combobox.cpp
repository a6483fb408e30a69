// SPDX-License-Identifier: MIT
#include "combobox.h"

#include "platform/text.h"

#include <cstdlib>
#include <emscripten.h>

namespace {

// The field's text as UTF-16 in memory of the module's, which the caller frees, and its
// selection: [length, anchor, cursor].
EM_JS(char16_t*, FieldJs, (int field, int* state), {
    const node = Module.harmodexNodes[field];
    const text = node.value;
    const buffer = _malloc(text.length * 2 + 2);
    for (let i = 0; i < text.length; ++i)
        HEAPU16[(buffer >> 1) + i] = text.charCodeAt(i);
    const backward = node.selectionDirection == "backward";
    HEAP32[state >> 2] = text.length;
    HEAP32[(state >> 2) + 1] = backward ? node.selectionEnd : node.selectionStart;
    HEAP32[(state >> 2) + 2] = backward ? node.selectionStart : node.selectionEnd;
    return buffer;
});

EM_JS(void, SetFieldJs, (int field, const char16_t* text, int length, int anchor, int cursor), {
    const node = Module.harmodexNodes[field];
    const value =
        String.fromCharCode.apply(null, HEAPU16.subarray(text >> 1, (text >> 1) + length));
    if (node.value != value)
        node.value = value;
    if (anchor <= cursor)
        node.setSelectionRange(anchor, cursor, "forward");
    else
        node.setSelectionRange(cursor, anchor, "backward");
});

// Tells the page's own scripts and tests of a change, as a list element would.
EM_JS(void, AnnounceChangeJs, (int field, int index), {
    Module.harmodexNodes[field].dispatchEvent(
        new CustomEvent("listchange", {bubbles : true, detail : {itemIndex : index}}));
});

EM_JS(void, ScrollIntoViewJs, (int element),
      { Module.harmodexNodes[element].scrollIntoView({block : "nearest"}); });

std::string OptionId(const std::string& list, int index) {
    return list + "-" + std::to_string(index);
}

} // namespace

TComboBoxPeer::TComboBoxPeer(TForm& form, TComboBox& owner)
    : TControlPeer(form, "div", "combo"), TListDriver([this] {
          RunHandler(Owner.OnChange, &Owner);
          AnnounceChangeJs(FocusElement, ItemIndex());
      }),
      Owner(owner), List(Dom::Create("ul")), Id("list-" + std::to_string(List)) {
    FocusElement = Dom::Create("input");
    for (const auto& [name, value] : {std::pair{"type", "text"},
                                      {"class", "combo-field"},
                                      {"role", "combobox"},
                                      {"aria-autocomplete", "inline"},
                                      {"aria-haspopup", "listbox"},
                                      {"aria-expanded", "false"},
                                      {"autocomplete", "off"},
                                      {"autocapitalize", "off"},
                                      {"spellcheck", "false"}})
        Dom::SetAttribute(FocusElement, name, value);
    Dom::SetAttribute(FocusElement, "aria-controls", Id);
    const int arrow = Dom::Create("span");
    Dom::SetAttribute(arrow, "class", "combo-arrow");
    Dom::SetAttribute(arrow, "data-toggle", "list");
    Dom::SetAttribute(arrow, "aria-hidden", "true");
    Dom::SetAttribute(List, "id", Id);
    Dom::SetAttribute(List, "class", "combo-list");
    Dom::SetAttribute(List, "role", "listbox");
    Dom::SetAttribute(List, "hidden", "hidden");
    Dom::Append(Element, FocusElement);
    Dom::Append(Element, arrow);
    Dom::Append(Element, List);
    Dom::Listen(Element, *this);
    Target = true;
}

// A tap opens the list and raises no on-screen keyboard, which would cover it; a keyboard
// plugged in still types.
void TComboBoxPeer::LaidOut(double, double, bool touch) {
    Dom::SetAttribute(FocusElement, "inputmode", touch ? "none" : "");
}

void TComboBoxPeer::SetAccessibleName(std::string_view name) {
    TControlPeer::SetAccessibleName(name);
    Dom::SetAttribute(List, "aria-label", name);
}

bool TComboBoxPeer::Event(TDomEvent kind, int value) {
    switch (kind) {
    case TDomEvent::KeyDown:
        return !Composing() && PressKey(value);
    case TDomEvent::BeforeInput:
        switch (value) {
        case InputText: {
            const std::u16string text = Dom::EventText();
            if (Composing() || text.empty())
                return false;
            Type(text);
            return true;
        }
        case InputBackspace:
            if (Composing())
                return false;
            Backspace();
            return true;
        default:
            // Delete, paste, cut, undo and compositions: the field's own, seen as it changes.
            return false;
        }
    case TDomEvent::Input:
        Edited();
        return false;
    case TDomEvent::CompositionStart:
        BeginComposition();
        return false;
    case TDomEvent::CompositionEnd:
        EndComposition(Dom::EventText());
        return false;
    case TDomEvent::Wheel:
        return Wheel(value);
    case TDomEvent::Blur:
        // Only the field takes the focus: leaving it, or the window, closes the list.
        Dismiss();
        return false;
    case TDomEvent::MouseDown:
        if (value != 1) {
            // A click outside the open list closes it, as on the desktop; the field places the
            // caret.
            Dismiss();
            return false;
        }
        // The arrow opens or closes the list, and the field takes the focus.
        Dom::Focus(FocusElement);
        Toggle();
        return true;
    case TDomEvent::ItemHover:
        Hover(value);
        return false;
    case TDomEvent::ItemClick:
        Click(value);
        return true;
    default:
        return false;
    }
}

bool TComboBoxPeer::PressKey(int key) {
    const int modifiers = key & KeyModifiers;
    const bool alt = modifiers == KeyAlt;
    if (modifiers != 0 && !alt)
        return false; // Ctrl, Shift and Meta with these keys are the field's or the page's
    switch (key & ~KeyModifiers) {
    case KeyDown:
        return Key(alt ? TListKey::AltDown : TListKey::Down);
    case KeyUp:
        return Key(alt ? TListKey::AltUp : TListKey::Up);
    case KeyPageUp:
        return !alt && Key(TListKey::PageUp);
    case KeyPageDown:
        return !alt && Key(TListKey::PageDown);
    case KeyF4:
        return !alt && Key(TListKey::F4);
    case KeyEnter:
        return !alt && Key(TListKey::Enter);
    case KeyEscape:
        return !alt && Key(TListKey::Escape);
    case KeyBackspace:
        // Taken from the key, not only from its input event: WebKit sends none where there is
        // nothing before the caret to delete. A phone's keyboard sends the input event alone.
        if (alt)
            return false;
        Backspace();
        return true;
    default:
        return false;
    }
}

TListField TComboBoxPeer::Field() const {
    int state[3] = {0, 0, 0};
    char16_t* text = FieldJs(FocusElement, state);
    TListField field{std::u16string(text, static_cast<std::size_t>(state[0])), state[1], state[2],
                     ItemIndex()};
    std::free(text);
    return field;
}

void TComboBoxPeer::SetField(const TListField& field) {
    SetFieldJs(FocusElement, field.Text.data(), static_cast<int>(field.Text.size()), field.Anchor,
               field.Cursor);
    // The selected item, for the screen reader and whoever reads the list.
    const int count = static_cast<int>(Options.size());
    const int index = field.ItemIndex >= 0 && field.ItemIndex < count ? field.ItemIndex : -1;
    if (index != Selected) {
        if (Selected >= 0)
            Dom::SetAttribute(Options[static_cast<std::size_t>(Selected)], "aria-selected",
                              "false");
        if (index >= 0)
            Dom::SetAttribute(Options[static_cast<std::size_t>(index)], "aria-selected", "true");
        Selected = index;
    }
}

void TComboBoxPeer::ShowItems(const std::vector<std::u16string>& items) {
    for (int option : Options)
        Dom::Remove(option);
    Options.clear();
    Selected = -1;
    MarkedOption = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const int option = Dom::Create("li");
        Dom::SetAttribute(option, "id", OptionId(Id, i));
        Dom::SetAttribute(option, "role", "option");
        Dom::SetAttribute(option, "data-index", std::to_string(i));
        Dom::SetAttribute(option, "aria-selected", "false");
        Dom::SetText(option, Utf8(items[static_cast<std::size_t>(i)]));
        Dom::Append(List, option);
        Options.push_back(option);
    }
}

void TComboBoxPeer::ShowList(bool open) {
    Dom::SetAttribute(List, "hidden", open ? "" : "hidden");
    Dom::SetAttribute(FocusElement, "aria-expanded", open ? "true" : "false");
    if (!open)
        ShowHighlight(-1);
}

void TComboBoxPeer::ShowHighlight(int index) {
    const int count = static_cast<int>(Options.size());
    const int marked = index >= 0 && index < count ? index : -1;
    if (marked == MarkedOption)
        return;
    if (MarkedOption >= 0)
        Dom::SetAttribute(Options[static_cast<std::size_t>(MarkedOption)], "class", "");
    MarkedOption = marked;
    if (marked < 0) {
        Dom::SetAttribute(FocusElement, "aria-activedescendant", "");
        return;
    }
    const int option = Options[static_cast<std::size_t>(marked)];
    Dom::SetAttribute(option, "class", "highlighted");
    Dom::SetAttribute(FocusElement, "aria-activedescendant", OptionId(Id, marked));
    ScrollIntoViewJs(option);
}

TComboBox::TComboBox(TForm& owner)
    : TControl(owner, std::make_unique<TComboBoxPeer>(owner, *this)) {
    List = static_cast<TComboBoxPeer*>(&Peer());
}
