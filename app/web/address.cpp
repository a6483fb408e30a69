// SPDX-License-Identifier: MIT
#include "address.h"

#include "app/chord_link.h"
#include "chord/chord.h"
#include "platform/application.h"

#include <cstdlib>
#include <emscripten.h>
#include <string>

namespace {

TForm1* Followed = nullptr;

// The address's fragment without its #, as UTF-8 in memory of the module's; the caller frees it.
EM_JS(char*, FragmentJs, (), {
    const text = location.hash.substring(1);
    const size = lengthBytesUTF8(text) + 1;
    const buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    return buffer;
});

// In place of the page's address, leaving the history as it is; empty takes the fragment off.
// Browsers limit how often a page may do that (WebKit to 100 times in 10 s): past the limit the
// latest address waits and is written a second later.
EM_JS(void, SetFragmentJs, (const char* fragment), {
    const text = UTF8ToString(fragment);
    Module.harmodexAddress = location.pathname + location.search + (text ? "#" + text : "");
    const write = function() {
        const address = Module.harmodexAddress;
        if (address != location.pathname + location.search + location.hash) {
            try {
                history.replaceState(history.state, "", address);
            } catch (error) {
                Module.harmodexAddressLater = setTimeout(
                    function() {
                        Module.harmodexAddressLater = 0;
                        write();
                    },
                    1000);
            }
        }
    };
    if (!Module.harmodexAddressLater)
        write();
});

EM_JS(void, WatchFragmentJs, (), {
    addEventListener(
        "hashchange", function() { Module._HarmodexShowAddress(); });
});

void WriteAddress() {
    SetFragmentJs(ChordLinkText(RootIndex, ChordIndex).c_str());
}

void ShowAddress(TForm1& form) {
    char* fragment = FragmentJs();
    const std::optional<TChordLink> chord = ParseChordLink(fragment);
    std::free(fragment);
    if (!chord)
        return;
    form.ComboBox1->SetItemIndex(chord->Root);
    SetRoot(chord->Root);
    form.ComboBox2->SetItemIndex(chord->ChordType);
    SetChordType(chord->ChordType);
    form.DrayKey();
    WriteAddress();
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void HarmodexShowAddress() {
    if (!Followed || Followed != Form1)
        return;
    try {
        ShowAddress(*Followed);
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}

void FollowAddress(TForm1& form) {
    for (TComboBox* list : {form.ComboBox1, form.ComboBox2}) {
        list->OnChange = [changed = list->OnChange](TObject* sender) {
            if (changed)
                changed(sender);
            WriteAddress();
        };
    }
    Followed = &form;
    ShowAddress(form);
    WatchFragmentJs();
}
