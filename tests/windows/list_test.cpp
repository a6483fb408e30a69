// SPDX-License-Identifier: MIT
// The Win32 lists of the program's window under Wine, driven by input as a person gives it
// (SendInput: keys, characters, the mouse and its wheel) through the program's own event loop:
// the keystroke table, the open-list table, and random events after each of which the fields,
// the lists' marks, the selected items and the picture must agree.
#include "app/main.h"
#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "platform/application.h"
#include "platform/list_driver.h"
#include "platform/text.h"
#include "platform/win32/combobox.h"
#include "platform/win32/peers.h"
#include "support/png.h"
#include "tests/platform/keystroke_cases.h"
#include "tests/platform/open_list_cases.h"
#include "tests/platform/steps.h"
#include "tests/windows/screen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A wait that succeeds costs far less: WaitFor returns as soon as its condition holds.
constexpr DWORD Deadline = 120000; // ms: generous for a loaded machine
// Pressed after every input: once the window has had it, it has had all that came before.
constexpr WORD SentinelKey = VK_F24;

// Null while there is no form, so that Pump can run then too: it skips the dialog handling for a
// null handle.
HWND FormHandle() {
    return Form1 ? Form1->Peer().Handle : nullptr;
}

// The cast is unchecked: it relies on the Win32 platform giving a combo box this type of peer.
TComboBoxPeer& PeerOf(const TComboBox& box) {
    return static_cast<TComboBoxPeer&>(box.Peer());
}

// The window's messages, as the program's event loop handles them.
void Pump() {
    // Empties the queue and returns without waiting for more; waiting is left to WaitFor.
    MSG message;
    // The null window takes the messages of all this thread's windows, an open list's own window
    // among them.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessageW handles Tab and the other dialog keys itself. What it has taken must
        // not be translated or dispatched again, or the window would get the key twice.
        if (FormHandle() && IsDialogMessageW(FormHandle(), &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The condition runs on the window's own thread, right after the queue was emptied, so it may read
// the focus, the key state and the lists as the last message left them.
template <class Condition> bool WaitFor(Condition&& condition, DWORD deadline = Deadline) {
    const DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (condition())
            return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > deadline)
            return false;
        // With no handles to wait for, this sleeps until a message comes. The 10 ms limit has the
        // condition looked at again even when none does.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// One half of a keystroke: a press needs a second input with up set, or the key stays held down
// for all that follows.
INPUT KeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // The virtual key decides which key it is, as KEYEVENTF_SCANCODE is not set; the scan code
    // goes along as it does from a real keyboard.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    // These keys share their scan codes with the numeric keypad. The extended flag tells them
    // apart, which matters for combinations such as Shift+Home.
    static const WORD extended[] = {VK_UP,  VK_DOWN,  VK_LEFT, VK_RIGHT,  VK_HOME,
                                    VK_END, VK_PRIOR, VK_NEXT, VK_DELETE, VK_INSERT};
    for (WORD e : extended)
        if (key == e)
            input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (up)
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
    return input;
}

// With KEYEVENTF_UNICODE the scan code field carries a UTF-16 unit and the virtual key stays 0.
// TranslateMessage in Pump turns the press into a character message.
INPUT UnitInput(wchar_t unit, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = unit;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// The position counts only together with MOUSEEVENTF_MOVE. Buttons and wheel act where the pointer
// already is, so callers put a move before them.
INPUT MouseInput(DWORD flags, POINT at = {}, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    if (flags & MOUSEEVENTF_MOVE) {
        // The virtual screen may start at negative coordinates, when a monitor stands left of or
        // above the primary one; its origin is taken off before scaling.
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        // The middle of the pixel, in the 0..65535 the whole desktop spans.
        input.mi.dx = static_cast<LONG>(((at.x - left) * 65536LL + 32768) / width);
        input.mi.dy = static_cast<LONG>(((at.y - top) * 65536LL + 32768) / height);
        // Without MOUSEEVENTF_VIRTUALDESK the range would span the primary monitor alone, and the
        // scaling above would be wrong with several.
        flags |= MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    }
    input.mi.dwFlags = flags;
    // A negative wheel turn travels as its two's complement: -120 as 0xFFFFFF88.
    input.mi.mouseData = data;
    return input;
}

// Sends the input and waits until the window has handled it.
::testing::AssertionResult Send(std::vector<INPUT> inputs) {
    // The low bit of GetKeyState flips with each press of a key. It follows the messages this
    // thread has taken from its queue, not the hardware, so a flip proves that the sentinel's
    // message was reached.
    const SHORT toggled = GetKeyState(SentinelKey) & 1;
    // The sentinel goes into the same SendInput call, behind the caller's inputs, so no other
    // input can come between them.
    inputs.push_back(KeyInput(SentinelKey, false));
    inputs.push_back(KeyInput(SentinelKey, true));
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // SendInput returns how many events it inserted; fewer means that the input was blocked, and
    // waiting for the sentinel would be in vain.
    if (sent != inputs.size())
        return ::testing::AssertionFailure() << "SendInput sent " << sent << " inputs";
    // Compared with the earlier bit, not with 1, as the toggle carries over from call to call: one
    // Send turns it from 0 to 1, the next from 1 to 0.
    if (!WaitFor([&] { return (GetKeyState(SentinelKey) & 1) != toggled; }))
        return ::testing::AssertionFailure() << "the window never had the input";
    return ::testing::AssertionSuccess();
}

// A key with modifiers, as "<Alt+Down>" names it.
std::optional<std::vector<INPUT>> KeyInputs(std::string_view name) {
    // Kept in the order spelled, for pressing in that order and releasing in reverse.
    std::vector<WORD> modifiers;
    for (;;) {
        // Takes off one modifier a round: "Ctrl+Shift+Tab" loses "Ctrl", then "Shift", and "Tab"
        // is left to look up. A plus at the very end separates nothing and ends the loop.
        const std::size_t plus = name.find('+');
        if (plus == std::string_view::npos || plus + 1 == name.size())
            break;
        const std::string_view modifier = name.substr(0, plus);
        if (modifier == "Alt")
            modifiers.push_back(VK_MENU);
        else if (modifier == "Shift")
            modifiers.push_back(VK_SHIFT);
        else if (modifier == "Ctrl")
            modifiers.push_back(VK_CONTROL);
        else
            return std::nullopt;
        name.remove_prefix(plus + 1);
    }
    // A letter's virtual key code is the ASCII code of its capital, so 'A' stands for the key and
    // types no capital by itself.
    static const std::map<std::string_view, WORD> keys = {
        {"Backspace", VK_BACK},
        {"Delete", VK_DELETE},
        {"Home", VK_HOME},
        {"End", VK_END},
        {"Return", VK_RETURN},
        {"Esc", VK_ESCAPE},
        {"Up", VK_UP},
        {"Down", VK_DOWN},
        {"Left", VK_LEFT},
        {"Right", VK_RIGHT},
        {"PgUp", VK_PRIOR},
        {"PgDown", VK_NEXT},
        {"F4", VK_F4},
        {"Tab", VK_TAB},
        {"A", 'A'},
        {"V", 'V'},
        {"Z", 'Z'},
    };
    const auto key = keys.find(name);
    // An unknown name is reported as empty, not as a test failure, so that each caller can say in
    // its own way which step or event was wrong.
    if (key == keys.end())
        return std::nullopt;
    std::vector<INPUT> inputs;
    // "Ctrl+V" becomes four inputs: Ctrl down, V down, V up, Ctrl up. Releasing the modifier
    // earlier would make the V plain text.
    for (WORD modifier : modifiers)
        inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(key->second, false));
    inputs.push_back(KeyInput(key->second, true));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        inputs.push_back(KeyInput(*it, true));
    return inputs;
}

// Typed text: ASCII on its keys, the rest as the characters a keyboard layout or an input
// method hands over (VK_PACKET).
std::vector<INPUT> TextInputs(std::u16string_view text) {
    std::vector<INPUT> inputs;
    for (const char16_t unit : text) {
        // VkKeyScanW gives the virtual key in the low byte and the modifiers it needs in the high
        // byte, or -1 if the current layout has no key for the character.
        const SHORT key = unit < 0x80 ? VkKeyScanW(static_cast<wchar_t>(unit)) : -1;
        // The bits 0x200 and 0x400 mean Ctrl and Alt. Pressing those could set off a shortcut
        // instead of typing, so such a character goes as a plain unit, like one without a key.
        if (key == -1 || (key & 0x600) != 0) {
            inputs.push_back(UnitInput(static_cast<wchar_t>(unit), false));
            inputs.push_back(UnitInput(static_cast<wchar_t>(unit), true));
            continue;
        }
        // On a US layout 'M' gives 0x14D: the Shift bit and key 0x4D, hence four inputs. 'm' gives
        // 0x4D and two.
        const bool shift = (key & 0x100) != 0;
        if (shift)
            inputs.push_back(KeyInput(VK_SHIFT, false));
        inputs.push_back(KeyInput(static_cast<WORD>(key & 0xFF), false));
        inputs.push_back(KeyInput(static_cast<WORD>(key & 0xFF), true));
        if (shift)
            inputs.push_back(KeyInput(VK_SHIFT, true));
    }
    return inputs;
}

// Right and bottom are exclusive, yet on non-negative coordinates the point stays inside even one
// pixel: left 5 and right 6 give 5.
POINT Center(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Where the list's arrow and an item of its open list are on the screen.
POINT ArrowPoint(const TComboBox& box) {
    // Six pixels in from the box's right edge, at half its height; the arrow must be there and
    // wider than that.
    RECT rect;
    GetWindowRect(box.Peer().Handle, &rect);
    return {rect.right - 6, (rect.top + rect.bottom) / 2};
}

std::optional<POINT> ItemPoint(const TComboBox& box, int item) {
    // Gives a point where a click really hits the item, or nothing if there is no such item or it
    // is scrolled out of view.
    const HWND list = PeerOf(box).ListHandle();
    RECT rect;
    // The rectangle is in the list's client coordinates and may lie outside its visible area.
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
        return std::nullopt;
    RECT client;
    GetClientRect(list, &client);
    // Cuts the item down to its visible part. In a client area 100 high, an item from 96 to 112
    // becomes 96 to 100 and is clicked at 98; one from 112 on becomes empty.
    IntersectRect(&rect, &rect, &client);
    if (IsRectEmpty(&rect))
        return std::nullopt;
    POINT at = Center(rect);
    // MouseInput takes screen coordinates.
    ClientToScreen(list, &at);
    return at;
}

// The move comes first because the button events carry no position of their own.
std::vector<INPUT> ClickInputs(POINT at) {
    return {MouseInput(MOUSEEVENTF_MOVE, at), MouseInput(MOUSEEVENTF_LEFTDOWN),
            MouseInput(MOUSEEVENTF_LEFTUP)};
}

bool SetClipboard(std::u16string_view text) {
    if (!OpenClipboard(FormHandle()))
        return false;
    // Emptying makes the form's window the clipboard's owner, which SetClipboardData requires.
    EmptyClipboard();
    // The clipboard takes movable memory only, and CF_UNICODETEXT ends with a zero, hence one unit
    // more than the text.
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* units = static_cast<wchar_t*>(GlobalLock(memory));
    for (std::size_t i = 0; i < text.size(); ++i)
        units[i] = static_cast<wchar_t>(text[i]);
    units[text.size()] = 0;
    GlobalUnlock(memory);
    // Once this succeeds the memory belongs to the system and must not be freed or written here.
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return set;
}

// What a list shows on the screen, read from its windows.
struct TShown {
    // Both texts are UTF-8, so they compare directly with the names and the tables' rows.
    std::string Text;
    // The field's selected part, empty when there is just a caret.
    std::string Highlighted;
    bool Open = false;
    int Mark = -1; // the open list's marked item
};

TShown Shown(const TComboBox& box) {
    TComboBoxPeer& peer = PeerOf(box);
    // The field, the open list and the box are separate windows, and each value here is asked of
    // the one that holds it.
    const std::wstring text = WindowText(peer.FieldHandle());
    DWORD start = 0, end = 0;
    // The two pointers get the full positions; the message's return value has room for just 16
    // bits each.
    SendMessageW(peer.FieldHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    TShown shown;
    shown.Text = Utf8Text(text.data(), text.size());
    // The positions count UTF-16 units, so the part is cut before the conversion: in UTF-8 a "♯"
    // alone takes three bytes. The bound keeps the cut within the text that was read.
    if (start < end && end <= text.size())
        shown.Highlighted = Utf8Text(text.data() + start, end - start);
    shown.Open = peer.Dropped();
    // A closed list has a current item as well. It is reported as -1 here, so that a mark means
    // one a person can see.
    shown.Mark =
        shown.Open ? static_cast<int>(SendMessageW(peer.ListHandle(), LB_GETCURSEL, 0, 0)) : -1;
    return shown;
}

// Asks the window and not the TComboBox, so a comparison tells whether the control really holds
// the names.
std::vector<std::string> ItemsOf(const TComboBox& box) {
    std::vector<std::string> items;
    const HWND handle = box.Peer().Handle;
    const auto count = static_cast<int>(SendMessageW(handle, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The length leaves out the terminating zero, which CB_GETLBTEXT still writes: it lands on
        // the zero the string keeps behind its last character.
        std::wstring text(static_cast<std::size_t>(SendMessageW(handle, CB_GETLBTEXTLEN, i, 0)),
                          L'\0');
        SendMessageW(handle, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        items.push_back(Utf8Text(text.data(), text.size()));
    }
    return items;
}

// Copying into std::string makes a later == compare the characters, also where the names are plain
// pointers.
template <class Names> std::vector<std::string> Strings(const Names& names) {
    return std::vector<std::string>(std::begin(names), std::end(names));
}

// What the list must hold, in order, to compare with ItemsOf.
std::vector<std::string> Items(TList list) {
    return list == TList::Root ? Strings(RootNames) : Strings(ChordTypeNames);
}

// The screen as it is, for looking at.
void SaveScreen(const std::string& path) {
    TPixels screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    TPixels::FromScreen(screen, 0, 0);
    // The loop uses one index for both pixel arrays, so the picture needs the screen's exact size:
    // hence the scale of 1.
    TPicture picture(screen.Width, screen.Height, 1.0);
    // The screen's top byte is replaced by full opacity: 0x00123456 becomes 0xFF123456.
    for (std::size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = 0xFF000000u | (screen.Bits[i] & 0xFFFFFFu);
    SavePng(picture, path);
}

// Ten pixels in from the primary screen's lower right corner; this works as long as no list opens
// there.
POINT ParkedPointer() {
    return {GetSystemMetrics(SM_CXSCREEN) - 10, GetSystemMetrics(SM_CYSCREEN) - 10};
}

// The program's window in its start state with the focus on its first list, and each list's
// changes counted as they come.
class WineList : public ::testing::Test {
protected:
    // Hiding a window under Wine with no window manager waits two seconds for one: the window
    // stays for all the tests, each of which brings it back to its start state.
    static void SetUpTestSuite() {
        // GoogleTest calls this once per suite, and the derived fixtures inherit it, so each suite
        // creates its own window and shares it among its tests.
        Application->CreateForm(Form1);
        Form1->Show();
        // Taken before any test puts its counting wrapper around them: SetUp wraps these, and
        // TearDown puts them back.
        Handlers = {Form1->ComboBox1->OnChange, Form1->ComboBox2->OnChange};
    }

    static void TearDownTestSuite() { Application->DestroyForms(); }

    void SetUp() override {
        ASSERT_TRUE(Form1);
        // Whatever is still held down goes up, and no list stays open.
        ASSERT_TRUE(Send({KeyInput(VK_MENU, true), KeyInput(VK_SHIFT, true),
                          KeyInput(VK_CONTROL, true), MouseInput(MOUSEEVENTF_LEFTUP)}));
        // Goes to the driver directly, as a sent key would reach just the list with the focus.
        for (TComboBox* box : {Form1->ComboBox1, Form1->ComboBox2})
            box->Driver().Key(TListKey::Escape);
        Form1->ComboBox1->SetItemIndex(0);
        // The chord list starts with its first name as text but no item selected. The text is set
        // last, so that it is what the field ends up with.
        Form1->ComboBox2->SetItemIndex(-1);
        Form1->ComboBox2->SetText(ChordTypeNames[0]);
        // The model gets its start values here and is not left to what the lists report. DrayKey
        // comes after both, when root and chord type are settled.
        SetRoot(0);
        SetChordType(0);
        Form1->DrayKey();
        // SendInput reaches whichever window is in the foreground, so without this the keys would
        // go elsewhere.
        SetForegroundWindow(FormHandle());
        const HWND field = PeerOf(*Form1->ComboBox1).FieldHandle();
        SetFocus(field);
        // From 0 to -1 selects the whole text, so the first character typed replaces it.
        SendMessageW(field, EM_SETSEL, 0, -1);
        ASSERT_TRUE(WaitFor([field] {
            return GetForegroundWindow() == FormHandle() && GetFocus() == field;
        })) << "the window never took the focus";
        // The pointer away from the lists: an open list under it would mark the item it is on.
        ASSERT_TRUE(Send({MouseInput(MOUSEEVENTF_MOVE, ParkedPointer())}));
        // Makes sure of the start state the tables count on, so that a broken start shows up here
        // and not as a wrong row.
        ASSERT_EQ(Shown(*Form1->ComboBox1).Highlighted, "C");
        ASSERT_EQ(Shown(*Form1->ComboBox2).Highlighted, "");
        // Tracking begins last, so the changes SetUp makes itself are not counted.
        Track(*Form1->ComboBox1, Handlers.first, RootChanges, RootReported);
        Track(*Form1->ComboBox2, Handlers.second, ChordChanges, ChordReported);
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, the one for a missing form
        // included.
        if (!Form1)
            return;
        // The wrappers hold references to this test's counters, which are gone with the fixture,
        // while the window lives on into the next test.
        Form1->ComboBox1->OnChange = Handlers.first;
        Form1->ComboBox2->OnChange = Handlers.second;
    }

    static void Track(TComboBox& box, TNotifyEvent handler, int& changes, int& reported) {
        // The item index is read inside the event, before the window's own handler runs, so it is
        // the selection that handler finds. The counters are captured by reference, the handler as
        // a copy.
        box.OnChange = [&box, &changes, &reported, handler](TObject* sender) {
            ++changes;
            reported = box.ItemIndex();
            handler(sender);
        };
    }

    TComboBox& ListOf(TList list) const {
        return list == TList::Root ? *Form1->ComboBox1 : *Form1->ComboBox2;
    }

    // The start state of a table's row: its list focused, its text highlighted, no change yet.
    void Start(TList list) {
        // SetUp already leaves the root list focused and highlighted; the chord list is reached by
        // Tab, as a person would.
        if (list == TList::Chord) {
            ASSERT_TRUE(Send(*KeyInputs("Tab")));
            ASSERT_TRUE(WaitFor([] {
                return GetFocus() == PeerOf(*Form1->ComboBox2).FieldHandle() &&
                       Shown(*Form1->ComboBox2).Highlighted == ChordTypeNames[0];
            })) << "Tab did not bring the chord list its focus";
        }
        // Reset after the Tab, so that nothing leaving the root list may report counts for the
        // row. -2 is no index a list can have, as -1 already means no item.
        RootChanges = ChordChanges = 0;
        RootReported = ChordReported = -2;
    }

    // One step of the tables, as a person does it.
    void Perform(TComboBox& box, std::string_view spelled) {
        using TKind = TStep::TKind;
        // The spelling decides the kind, and with it whether Text or Number is used.
        const TStep step = ParseStep(spelled);
        TComboBoxPeer& peer = PeerOf(box);
        // Each kind returns from its own case; Unknown alone breaks out and reaches the failure at
        // the end.
        switch (step.Kind) {
        case TKind::Type:
            ASSERT_TRUE(Send(TextInputs(Utf16(step.Text))));
            return;
        case TKind::Key: {
            const std::optional<std::vector<INPUT>> inputs = KeyInputs(step.Text);
            ASSERT_TRUE(inputs) << "no such key: " << spelled;
            ASSERT_TRUE(Send(*inputs));
            return;
        }
        case TKind::FocusOut:
            ASSERT_TRUE(Send(*KeyInputs("Tab")));
            return;
        case TKind::ClickField: {
            RECT rect;
            GetWindowRect(peer.FieldHandle(), &rect);
            // Two pixels inside the field's right edge: with a text that does not reach so far,
            // the click puts the caret at its end.
            ASSERT_TRUE(Send(ClickInputs({rect.right - 2, (rect.top + rect.bottom) / 2})));
            return;
        }
        case TKind::Arrow: {
            // Read before the click, as the arrow both opens and closes: the wait is for a change,
            // whichever way it goes.
            const bool open = peer.Dropped();
            ASSERT_TRUE(Send(ClickInputs(ArrowPoint(box))));
            ASSERT_TRUE(WaitFor([&] { return peer.Dropped() != open; })) << "the arrow did nothing";
            // The pointer away from the open list, which would mark the item it is on.
            ASSERT_TRUE(Send({MouseInput(MOUSEEVENTF_MOVE, ParkedPointer())}));
            return;
        }
        case TKind::Click:
            // The list must be closed at first, since the arrow would close an open one.
            // "<Click:5>" opens it and then goes on as "<Item:5>".
            ASSERT_TRUE(Send(ClickInputs(ArrowPoint(box))));
            ASSERT_TRUE(WaitFor([&] { return peer.Dropped(); })) << "the arrow opened nothing";
            ASSERT_NO_FATAL_FAILURE(Perform(box, "<Item:" + std::to_string(step.Number) + ">"));
            return;
        case TKind::Item:
        case TKind::Hover: {
            // The closed list's window may still give a rectangle for an item, so the check also
            // asks whether the list is dropped.
            const std::optional<POINT> at = ItemPoint(box, step.Number);
            ASSERT_TRUE(at && peer.Dropped()) << "item " << step.Number << " is not to be seen";
            if (step.Kind == TKind::Hover) {
                // A hover leaves the list open with the pointer on the item; a click must also be
                // seen to close it.
                ASSERT_TRUE(Send({MouseInput(MOUSEEVENTF_MOVE, *at)}));
            } else {
                ASSERT_TRUE(Send(ClickInputs(*at)));
                ASSERT_TRUE(WaitFor([&] { return !peer.Dropped(); })) << "the list stayed open";
            }
            return;
        }
        case TKind::Paste:
            ASSERT_TRUE(SetClipboard(Utf16(step.Text)));
            ASSERT_TRUE(Send(*KeyInputs("Ctrl+V")));
            return;
        case TKind::Preedit:
            // Wine has no input method here: the messages one sends the field.
            if (step.Text.empty()) {
                // An empty text ends the composition. Otherwise the field learns that one is
                // running, but the step's text itself is not handed over.
                SendMessageW(peer.FieldHandle(), WM_IME_ENDCOMPOSITION, 0, 0);
            } else {
                SendMessageW(peer.FieldHandle(), WM_IME_STARTCOMPOSITION, 0, 0);
                SendMessageW(peer.FieldHandle(), WM_IME_COMPOSITION, 0, GCS_COMPSTR);
            }
            return;
        case TKind::Commit:
            // The units arrive while the composition still runs, and its end follows. SendMessageW
            // returns once the field has handled each, so no sentinel is needed.
            for (const char16_t unit : Utf16(step.Text))
                SendMessageW(peer.FieldHandle(), WM_IME_CHAR, unit, 1);
            SendMessageW(peer.FieldHandle(), WM_IME_ENDCOMPOSITION, 0, 0);
            return;
        case TKind::Wheel: {
            RECT rect;
            GetWindowRect(peer.FieldHandle(), &rect);
            // The pointer is moved onto the field first, to turn the wheel over this list. The
            // number is the raw turn, 120 being one notch.
            ASSERT_TRUE(Send({MouseInput(MOUSEEVENTF_MOVE, Center(rect)),
                              MouseInput(MOUSEEVENTF_WHEEL, {}, static_cast<DWORD>(step.Number))}));
            return;
        }
        case TKind::Unknown:
            break;
        }
        FAIL() << "no such step: " << spelled;
    }

    // A row's steps from its start state. After each the list opens and closes with its
    // driver, and the open list marks what the driver says.
    void Play(TList list, const std::vector<const char*>& steps) {
        // A fatal assertion leaves just the function it stands in. The wrapper carries it out of
        // Start and Perform, so no step runs after a failed one.
        ASSERT_NO_FATAL_FAILURE(Start(list));
        TComboBox& box = ListOf(list);
        for (const char* step : steps) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(Perform(box, step));
            const TShown shown = Shown(box);
            // The window's state and the driver's are kept apart, and a key the box handles by
            // itself could close one without the other. Comparing after each step names the step
            // that parted them.
            EXPECT_EQ(shown.Open, box.Driver().Open());
            if (shown.Open) {
                // Compared just while open, as Shown gives -1 for a closed list whatever the
                // driver marks.
                EXPECT_EQ(shown.Mark, box.Driver().Highlight());
            }
        }
    }

    // What the list shows and reported, against a row of either table.
    void ExpectShown(TList list, const TShown& shown, const char* text, const char* highlighted,
                     int index, int changes) {
        EXPECT_EQ(shown.Text, text);
        EXPECT_EQ(shown.Highlighted, highlighted);
        EXPECT_EQ(ListOf(list).ItemIndex(), index);
        EXPECT_EQ(Changes(list), changes);
        // Without a change the reported index is still -2 and would match no row.
        if (Changes(list) > 0) {
            EXPECT_EQ(Reported(list), index);
        }
        // No typing or choosing may alter the list's items.
        EXPECT_EQ(ItemsOf(ListOf(list)), Items(list));
    }

    int Changes(TList list) const { return list == TList::Root ? RootChanges : ChordChanges; }
    int Reported(TList list) const { return list == TList::Root ? RootReported : ChordReported; }

    // Static because SetUpTestSuite fills it once for all tests of the suite, while each test gets
    // a new fixture object.
    static inline std::pair<TNotifyEvent, TNotifyEvent> Handlers; // the window's own
    int RootChanges = 0, ChordChanges = 0;
    // Start sets these back to -2; WineRandom instead begins with the lists' real indexes.
    int RootReported = -2, ChordReported = -2; // the item index each list's last change read
};

class WineKeystrokes : public WineList, public ::testing::WithParamInterface<TKeystrokeCase> {};

TEST_P(WineKeystrokes, FromStartState) {
    const TKeystrokeCase& row = GetParam();
    // After a failed step the final state says nothing about the row, so the test ends here.
    ASSERT_NO_FATAL_FAILURE(Play(row.List, row.Steps));
    const TShown shown = Shown(ListOf(row.List));
    ExpectShown(row.List, shown, row.Text, row.Highlighted, row.ItemIndex, row.Changes);
    // In this table each row must end with its list closed.
    EXPECT_FALSE(shown.Open);
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, WineKeystrokes, ::testing::ValuesIn(KeystrokeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class WineOpenList : public WineList, public ::testing::WithParamInterface<TOpenListCase> {};

TEST_P(WineOpenList, FromStartState) {
    const TOpenListCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Play(row.List, row.Steps));
    const TShown shown = Shown(ListOf(row.List));
    ExpectShown(row.List, shown, row.Text, row.Highlighted, row.ItemIndex, row.Changes);
    // A row that ends with the list closed has to give -1 here, as Shown does.
    EXPECT_EQ(shown.Mark, row.ListHighlight);
    EXPECT_EQ(shown.Open, row.Open);
}

INSTANTIATE_TEST_SUITE_P(Table, WineOpenList, ::testing::ValuesIn(OpenListCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The box closes itself on Alt+Up and F4 and then keeps the field as it is: only a mark the
// mouse moved tells whether the driver closed it, keeping the marked item.
const std::vector<TOpenListCase> MouseMarkCases{
    {"HoverThenAltUp",
     TList::Root,
     {"<Alt+Down>", "<Hover:3>", "<Alt+Up>"},
     "D♯(E♭)",
     "D♯(E♭)",
     -1,
     3,
     1,
     false},
    {"HoverThenF4",
     TList::Root,
     {"<F4>", "<Hover:3>", "<F4>"},
     "D♯(E♭)",
     "D♯(E♭)",
     -1,
     3,
     1,
     false},
};

// More rows for the same test. Both end closed, so the mark reads -1, while item 3 is selected
// with one change although the pointer merely rested on it.
INSTANTIATE_TEST_SUITE_P(MouseMark, WineOpenList, ::testing::ValuesIn(MouseMarkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Only the focused list shows its highlighted text, and Ctrl+Z takes back what was typed.
TEST_F(WineList, FocusAndUndo) {
    ASSERT_NO_FATAL_FAILURE(Start(TList::Root));
    EXPECT_EQ(Shown(*Form1->ComboBox1).Highlighted, "C");
    // Tab leaves the root list, whose text stays while its highlight goes.
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox1, "<Tab>"));
    EXPECT_EQ(Shown(*Form1->ComboBox1).Highlighted, "");
    EXPECT_EQ(Shown(*Form1->ComboBox2).Highlighted, ChordTypeNames[0]);

    TComboBox& chord = *Form1->ComboBox2;
    // Tab highlighted the whole name, so the "m" replaces it and the "7" is added to it.
    ASSERT_NO_FATAL_FAILURE(Perform(chord, "m7"));
    ASSERT_EQ(Shown(chord).Text, "m7");
    // An edit field loses its undo when its text is set with WM_SETTEXT, so this also catches
    // completion that rewrites the field that way.
    EXPECT_NE(SendMessageW(PeerOf(chord).FieldHandle(), EM_CANUNDO, 0, 0), 0)
        << "the context menu's undo stays greyed out";
    ASSERT_NO_FATAL_FAILURE(Perform(chord, "<Ctrl+Z>"));
    EXPECT_EQ(Shown(chord).Text, ChordTypeNames[0]);
    // The field's own edit: it selects nothing, as any edit, and reports it.
    EXPECT_EQ(chord.ItemIndex(), -1);
    // One change each for "m", "7" and the undo. The last one reports -1, although the text is
    // again an item's name.
    EXPECT_EQ(ChordChanges, 3);
    EXPECT_EQ(ChordReported, -1);
}

// Both lists open, for a person to look at: the pictures are left in the working directory.
TEST_F(WineList, OpenListsOnScreen) {
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox1, "<Alt+Down>"));
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox1, "<Down>"));
    // The list opened on item 0, so one Down marks item 1.
    ASSERT_TRUE(WaitFor([] { return Shown(*Form1->ComboBox1).Mark == 1; }));
    SaveScreen("root-list-open.png");
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox1, "<Esc>"));
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox1, "<Tab>"));
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox2, "<Click:5>"));
    // The click left the pointer where item 5 was. When F4 opens the list again, a pointer there
    // could mark whatever item lies under it.
    ASSERT_TRUE(Send({MouseInput(MOUSEEVENTF_MOVE, ParkedPointer())}));
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox2, "<F4>"));
    ASSERT_TRUE(WaitFor([] { return Shown(*Form1->ComboBox2).Mark == 5; }));
    SaveScreen("chord-list-open.png");
    ASSERT_NO_FATAL_FAILURE(Perform(*Form1->ComboBox2, "<F4>"));
    // Item 5 was chosen by the click, and closing with F4 keeps it.
    EXPECT_EQ(Shown(*Form1->ComboBox2).Text, "m7");
}

// Random events on the window, as a person might give them, with the lists closed and open.
// After each one the fields, the lists' marks, the selected items, what the handlers were told
// and the picture must agree. HARMODEX_RANDOM_SEED and HARMODEX_RANDOM_EVENTS change the run.
class WineRandom : public WineList {
protected:
    // The engine's sequence is fixed by the standard, its distributions are not: drawing by
    // modulo replays a seed alike with every standard library.
    int Below(int n) { return static_cast<int>(Engine() % static_cast<std::uint32_t>(n)); }

    // Something a person might do: its weight against the others of the same list, and the action,
    // which returns its description for the log.
    struct TKind {
        int Weight;
        std::function<std::string()> Perform;
    };

    // GoogleTest's fatal assertions need a function returning nothing. This one returns a
    // description, so a failure goes to Fault and comes out at the next Check.
    std::string Key(const char* name) {
        const std::optional<std::vector<INPUT>> inputs = KeyInputs(name);
        if (!inputs || !Send(*inputs))
            Fault(std::string("key ") + name + " did not go through");
        return std::string("key ") + name;
    }

    std::string Type(const std::u16string& text) {
        if (!Send(TextInputs(text)))
            Fault("typing did not go through");
        return "type \"" + Utf8(text) + "\"";
    }

    // The focus is on the field inside the box, not on the box itself. Null means that something
    // else in the window has it, such as a button.
    TComboBox* FocusedList() const {
        for (TComboBox* box : {Form1->ComboBox1, Form1->ComboBox2})
            if (GetFocus() == PeerOf(*box).FieldHandle())
                return box;
        return nullptr;
    }

    // Finds the first open list; that both are open at once is for Check to notice.
    TComboBox* OpenList() const {
        for (TComboBox* box : {Form1->ComboBox1, Form1->ComboBox2})
            if (PeerOf(*box).Dropped())
                return box;
        return nullptr;
    }

    TComboBox& AnyList() { return Below(2) == 0 ? *Form1->ComboBox1 : *Form1->ComboBox2; }

    static std::string Name(const TComboBox& box) {
        return &box == Form1->ComboBox1 ? "root list" : "chord list";
    }

    // The next character of an item the text can still become, in either case.
    std::string TypeTowardsItem() {
        // With no list focused the root names serve, and the character goes to whatever has the
        // focus.
        const TComboBox* box = FocusedList();
        const std::vector<std::string> names =
            box == Form1->ComboBox2 ? Strings(ChordTypeNames) : Strings(RootNames);
        std::u16string typed;
        if (box) {
            typed = box->Driver().Text();
            DWORD start = 0, end = 0;
            SendMessageW(PeerOf(*box).FieldHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            // The next character replaces the highlighted part, so just the text before it counts.
            // "m7" with the "7" highlighted leaves "m", and "7" is a possible next character.
            if (start < end)
                typed = typed.substr(0, start);
        }
        std::vector<std::u16string> reachable;
        for (const std::string& name : names) {
            const std::u16string item = Utf16(name);
            // The item must be longer than the text, or there would be no next character to take.
            bool begins = item.size() > typed.size();
            for (std::size_t i = 0; begins && i < typed.size(); ++i)
                begins = std::towlower(static_cast<wint_t>(item[i])) ==
                         std::towlower(static_cast<wint_t>(typed[i]));
            if (begins)
                reachable.push_back(item);
        }
        // The text leads to no item any more: any item will do, and clearing the text makes its
        // first character the one typed.
        if (reachable.empty()) {
            for (const std::string& name : names)
                reachable.push_back(Utf16(name));
            typed.clear();
        }
        const std::u16string& item =
            reachable[static_cast<std::size_t>(Below(static_cast<int>(reachable.size())))];
        std::u16string character = item.substr(typed.size(), 1);
        // One ASCII character in four has its case swapped, as the lists must find their items in
        // either case. Digits and signs stay the same.
        if (Below(4) == 0 && character[0] < 0x80)
            character[0] =
                static_cast<char16_t>(std::iswupper(character[0]) ? std::towlower(character[0])
                                                                  : std::towupper(character[0]));
        return Type(character);
    }

    std::string Click(POINT at, const std::string& what) {
        if (!Send(ClickInputs(at)))
            Fault("the click did not go through");
        return "click " + what;
    }

    std::string ClickField() {
        TComboBox& box = AnyList();
        RECT rect;
        GetWindowRect(PeerOf(box).FieldHandle(), &rect);
        // Any column of the field, so the caret lands at changing places. The width is taken as at
        // least 1, since Below cannot take 0.
        const POINT at{rect.left + Below(std::max<int>(1, rect.right - rect.left)),
                       (rect.top + rect.bottom) / 2};
        return Click(at, "the " + Name(box) + "'s field");
    }

    std::string ClickPicture() {
        RECT rect;
        GetWindowRect(Form1->Image1->Peer().Handle, &rect);
        const POINT at{rect.left + Below(rect.right - rect.left),
                       rect.top + Below(rect.bottom - rect.top)};
        return Click(at, "the picture");
    }

    std::string Wheel(POINT at, const std::string& what) {
        // One or two notches either way, and an eighth of a notch, as finely turning wheels send
        // it.
        static const int deltas[] = {120, -120, 240, -240, 15, -15};
        const int delta = deltas[Below(6)];
        if (!Send({MouseInput(MOUSEEVENTF_MOVE, at),
                   MouseInput(MOUSEEVENTF_WHEEL, {}, static_cast<DWORD>(delta))}))
            Fault("the wheel did not go through");
        return "wheel " + std::to_string(delta) + " over the " + what;
    }

    std::string VisibleItem(TComboBox& box, bool click) {
        std::vector<std::pair<int, POINT>> visible;
        // Items scrolled out of view give no point and are left out, so the choice is among those
        // a person could hit.
        for (int item = 0; item < static_cast<int>(ItemsOf(box).size()); ++item)
            if (const std::optional<POINT> at = ItemPoint(box, item))
                visible.emplace_back(item, *at);
        // An open list without a visible item is a fault of its own, and drawing from no items
        // would divide by zero.
        if (visible.empty()) {
            Fault("the open " + Name(box) + " shows no item");
            return "nothing";
        }
        const auto& [item, at] =
            visible[static_cast<std::size_t>(Below(static_cast<int>(visible.size())))];
        const std::string what = "item " + std::to_string(item) + " of the open " + Name(box);
        if (click)
            return Click(at, what);
        if (!Send({MouseInput(MOUSEEVENTF_MOVE, at)}))
            Fault("the pointer did not move");
        return "hover " + what;
    }

    // The weights are relative: they add up to 723 here, so typing towards an item, at 100, comes
    // about once in seven events.
    std::vector<TKind> ClosedKinds() {
        std::vector<TKind> kinds;
        static const std::pair<const char*, int> keys[] = {
            {"Backspace", 40}, {"Delete", 15},    {"Return", 20},     {"Esc", 20},
            {"Tab", 40},       {"Shift+Tab", 30}, {"Home", 20},       {"End", 20},
            {"Shift+Home", 8}, {"Shift+End", 8},  {"Ctrl+A", 30},     {"Left", 15},
            {"Right", 15},     {"Shift+Left", 8}, {"Shift+Right", 8}, {"Up", 40},
            {"Down", 60},      {"PgUp", 8},       {"PgDown", 8},      {"Alt+Down", 25},
            {"F4", 25},        {"Ctrl+Z", 10},
        };
        // The name is copied into the lambda, which outlives the loop; it points into a literal,
        // so the pointer stays good.
        for (const auto& [name, weight] : keys)
            kinds.push_back({weight, [this, name = name] { return Key(name); }});
        // None of these is ASCII, so TextInputs sends each as a unit and not as a key.
        static const char16_t* const wide[] = {u"♯",  u"♭",  u"（", u"メ", u"な",
                                               u"し", u"　", u"ｍ", u"７", u"音"};
        kinds.insert(kinds.end(),
                     {
                         {40,
                          [this] {
                              // 0x21 plus 0 to 93 gives 0x21 to 0x7E, the printable ASCII
                              // characters without the space.
                              return Type(
                                  std::u16string(1, static_cast<char16_t>(0x21 + Below(94))));
                          }},
                         {100, [this] { return TypeTowardsItem(); }},
                         {30, [this] { return Type(wide[Below(10)]); }},
                         {30,
                          [this] {
                              // Either list, focused or not, as a wheel can turn over a list that
                              // is not being used.
                              TComboBox& box = AnyList();
                              RECT rect;
                              GetWindowRect(PeerOf(box).FieldHandle(), &rect);
                              return Wheel(Center(rect), Name(box));
                          }},
                         {30, [this] { return ClickField(); }},
                         {5, [this] { return ClickPicture(); }},
                         {15,
                          [this] {
                              TComboBox& box = AnyList();
                              return Click(ArrowPoint(box), "the " + Name(box) + "'s arrow");
                          }},
                     });
        return kinds;
    }

    // Used only while a list is open, which lets the actions below dereference OpenList() without
    // a check.
    std::vector<TKind> OpenKinds() {
        std::vector<TKind> kinds;
        static const std::pair<const char*, int> keys[] = {
            {"Up", 60},      {"Down", 60},   {"PgUp", 10},     {"PgDown", 10},   {"Home", 10},
            {"End", 10},     {"Return", 30}, {"Esc", 20},      {"F4", 10},       {"Alt+Up", 10},
            {"Alt+Down", 5}, {"Tab", 5},     {"Shift+Tab", 3}, {"Backspace", 5},
        };
        for (const auto& [name, weight] : keys)
            kinds.push_back({weight, [this, name = name] { return Key(name); }});
        kinds.insert(kinds.end(), {
                                      {10, [this] { return TypeTowardsItem(); }},
                                      {3,
                                       [this] {
                                           return Type(std::u16string(
                                               1, static_cast<char16_t>(0x21 + Below(94))));
                                       }},
                                      {30, [this] { return VisibleItem(*OpenList(), true); }},
                                      {20, [this] { return VisibleItem(*OpenList(), false); }},
                                      {10,
                                       [this] {
                                           // The wheel turns over the open list's own window here,
                                           // not over the field.
                                           RECT rect;
                                           GetWindowRect(PeerOf(*OpenList()).ListHandle(), &rect);
                                           return Wheel(Center(rect), "open " + Name(*OpenList()));
                                       }},
                                      {8, [this] { return ClickPicture(); }},
                                  });
        return kinds;
    }

    // Walks through the weights until the pick falls within one. With 40, 15 and 20, a pick of 50
    // passes the first, leaves 10 and takes the second.
    std::string Draw(const std::vector<TKind>& kinds) {
        int total = 0;
        for (const TKind& kind : kinds)
            total += kind.Weight;
        int pick = Below(total);
        for (const TKind& kind : kinds) {
            if (pick < kind.Weight)
                return kind.Perform();
            pick -= kind.Weight;
        }
        return "nothing";
    }

    void Fault(const std::string& what) {
        // Keeps the first fault, as later ones may just follow from it.
        if (!Broken)
            Broken = what;
    }

    // For the log: the start state reads root list "C" [C] 0; with the highlighted text in
    // brackets and the item index behind it.
    std::string State() const {
        std::string state;
        for (const TComboBox* box : {Form1->ComboBox1, Form1->ComboBox2}) {
            const TShown shown = Shown(*box);
            state += Name(*box) + " \"" + shown.Text + "\" [" + shown.Highlighted + "] " +
                     std::to_string(box->ItemIndex()) +
                     (shown.Open ? " open at " + std::to_string(shown.Mark) : "") + "; ";
        }
        const TComboBox* focused = FocusedList();
        return state + "focus " + (focused ? Name(*focused) : "elsewhere");
    }

    // Returns the first disagreement found, or nothing if all is in step. The order goes from the
    // input itself through the lists to the model and the picture.
    std::optional<std::string> Check() {
        if (Broken)
            return Broken;
        const HWND focus = GetFocus();
        // IsChild also takes windows further down, so a field inside a box counts as within the
        // form.
        if (!focus || !IsChild(FormHandle(), focus))
            return "the focus left the window";
        const std::pair<const TComboBox*, int> lists[] = {{Form1->ComboBox1, RootReported},
                                                          {Form1->ComboBox2, ChordReported}};
        int open = 0;
        for (const auto& [box, reported] : lists) {
            const std::string name = Name(*box);
            const TShown shown = Shown(*box);
            const std::vector<std::string> items =
                box == Form1->ComboBox1 ? Strings(RootNames) : Strings(ChordTypeNames);
            if (ItemsOf(*box) != items)
                return "the " + name + " holds other items";
            const int index = box->ItemIndex();
            // The reported index is what the last change event read, so a difference is a
            // selection that moved without telling the handler.
            if (index != reported)
                return "the " + name + "'s ItemIndex went from " + std::to_string(reported) +
                       " to " + std::to_string(index) + " without a change event";
            if (shown.Open != box->Driver().Open())
                return "the " + name + " is " + (shown.Open ? "open" : "closed") +
                       " but its driver has it otherwise";
            open += shown.Open ? 1 : 0;
            // Asked of the list directly, since Shown hides a closed list's current item.
            const auto marked =
                static_cast<int>(SendMessageW(PeerOf(*box).ListHandle(), LB_GETCURSEL, 0, 0));
            if (shown.Open) {
                // An open list may mark an item that is not chosen yet, so its field and selection
                // are not compared until it closes.
                if (marked != box->Driver().Highlight())
                    return "the open " + name + " marks " + std::to_string(marked) +
                           ", its driver " + std::to_string(box->Driver().Highlight());
                continue;
            }
            // Closed: the field, the list's selected item and what was reported agree.
            if (marked != index)
                return "the closed " + name + " selects item " + std::to_string(marked) + ", not " +
                       std::to_string(index);
            // At -1 the field holds free text, which need match no item.
            if (index >= 0) {
                std::u16string field = Utf16(shown.Text);
                std::u16string item = Utf16(items[static_cast<std::size_t>(index)]);
                // Case is ignored, as an item can be selected by typing it in the other case: a
                // "c" stands for the item "C".
                for (std::u16string* text : {&field, &item})
                    for (char16_t& c : *text)
                        c = static_cast<char16_t>(std::towlower(c));
                if (field != item)
                    return "the closed " + name + " shows \"" + shown.Text + "\" for item " +
                           std::to_string(index);
            }
        }
        if (open > 1)
            return "both lists are open";
        // Until a list reports a change the model keeps the window's start.
        const int root = RootChanges > 0 ? RootReported : StartRoot;
        const int chord = ChordChanges > 0 ? ChordReported : StartChord;
        // This holds for free text too: once a list has reported -1, the model must hold -1.
        if (RootIndex != root || ChordIndex != chord)
            return "the model holds root " + std::to_string(RootIndex) + ", chord " +
                   std::to_string(ChordIndex) + " but the lists reported " + std::to_string(root) +
                   ", " + std::to_string(chord);
        const TPicture& picture = Form1->Image1->Picture();
        const auto key = std::make_pair(root, chord);
        // Each pair of root and chord is drawn once and then looked up, as the same pairs come
        // back many times in a run.
        auto drawn = Pictures.find(key);
        if (drawn == Pictures.end()) {
            // Takes the scale of the picture on the window, so that both are drawn at the same
            // size.
            TPicture expected(KeyboardWidth, KeyboardHeight, picture.Scale);
            TCanvas canvas(expected);
            DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, root, chord);
            drawn = Pictures.emplace(key, std::move(expected)).first;
        }
        if (picture != drawn->second)
            return "the picture is not that of root " + std::to_string(root) + ", chord " +
                   std::to_string(chord);
        return std::nullopt;
    }

    std::mt19937 Engine;
    // The model at the start of the run, valid for each list until it reports its first change.
    int StartRoot = 0, StartChord = 0;
    std::optional<std::string> Broken;
    std::map<std::pair<int, int>, TPicture> Pictures;
};

// An unset or empty variable gives the fallback. Base 0 also reads hexadecimal such as 0x10, and
// takes a leading 0 as octal; text that is no number gives 0.
std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 0)) : fallback;
}

TEST_F(WineRandom, EveryEventKeepsFieldSelectionAndPictureInStep) {
    const std::uint32_t seed = FromEnvironment("HARMODEX_RANDOM_SEED", 20240606);
    const std::uint32_t events = FromEnvironment("HARMODEX_RANDOM_EVENTS", 2000);
    // Seeded before the first draw, as each later choice depends on how many numbers were drawn
    // before it.
    Engine.seed(seed);
    // Check compares the reported index with the list from the first event on, so the -2 of a
    // fresh fixture would fail at once.
    RootReported = Form1->ComboBox1->ItemIndex();
    ChordReported = Form1->ComboBox2->ItemIndex();
    StartRoot = RootIndex;
    StartChord = ChordIndex;
    // The buttons would play or open a page: they count nothing here.
    const TNotifyEvent web = Form1->Button1->OnClick;
    const TNotifyEvent play = Form1->Button2->OnClick;
    Form1->Button1->OnClick = nullptr;
    Form1->Button2->OnClick = nullptr;
    const std::vector<TKind> closed = ClosedKinds();
    const std::vector<TKind> open = OpenKinds();
    std::deque<std::string> log;
    std::optional<std::string> failure;
    std::uint32_t n = 1;
    std::uint32_t opened = 0; // events with a list open
    // The count goes up once more after a failure: if event 7 fails, n is 8 when the loop ends,
    // hence the n - 1 in the message.
    for (; n <= events && !failure; ++n) {
        // Counted before the event, as the state it meets decides which kinds it is drawn from.
        opened += OpenList() ? 1 : 0;
        const std::string done = Draw(OpenList() ? open : closed);
        // Logged before the check, so that the log's last line shows the very state that failed.
        log.push_back("#" + std::to_string(n) + " " + done + " -> " + State());
        if (log.size() > 20)
            log.pop_front();
        failure = Check();
    }
    // Put back before any failure is reported, since FAIL leaves the function and the window
    // outlives this test.
    Form1->Button1->OnClick = web;
    Form1->Button2->OnClick = play;
    RecordProperty("events_with_a_list_open", std::to_string(opened));
    // A run that hardly opens a list would pass without testing it: of 2000 events at least 100
    // must meet an open one. Runs under 100 events, such as short replays, are exempt.
    if (!failure && events >= 100 && opened < events / 20)
        failure = "only " + std::to_string(opened) + " events came with a list open";
    if (failure) {
        std::string last;
        for (const std::string& line : log)
            last += "  " + line + "\n";
        // The same seed draws the same events whatever their number, so a run cut off at the
        // failing one is enough to repeat it.
        FAIL() << "After event " << n - 1 << " with seed " << seed << ": " << *failure
               << "\nThe last events:\n"
               << last << "Again with HARMODEX_RANDOM_SEED=" << seed
               << " HARMODEX_RANDOM_EVENTS=" << n - 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Lives until the tests have run, as the fixtures create and destroy the form through
    // Application.
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Harmodex");
    return RUN_ALL_TESTS();
}
