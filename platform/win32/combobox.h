// SPDX-License-Identifier: MIT
#pragma once

#include "peers.h"
#include "platform/list_driver.h"

#include <memory>
#include <string>
#include <vector>

class TComboBoxPeer;

// A window the box made for itself (its edit field, its drop-down list), subclassed so that its
// messages reach the list before the box's own handling. Unlike a TWindowPeer it leaves the
// window alone when it goes: the box destroys its parts itself.
class TBoxPart {
public:
    TBoxPart(HWND window, TComboBoxPeer& list);
    virtual ~TBoxPart();
    TBoxPart(const TBoxPart&) = delete;
    TBoxPart& operator=(const TBoxPart&) = delete;

    HWND Handle = nullptr;

protected:
    virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    TComboBoxPeer& List;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
};

// The box's edit field: keys, characters and the wheel go to the list's driver; line editing,
// paste and undo stay the field's own.
class TListFieldPeer : public TBoxPart {
public:
    using TBoxPart::TBoxPart;

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A key the driver takes, or none.
    bool Key(UINT message, WPARAM key, LPARAM lParam);
    char16_t HighSurrogate = 0;
};

// The box's drop-down list: the mouse moving over it and clicking its items.
class TDropListPeer : public TBoxPart {
public:
    using TBoxPart::TBoxPart;

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The Win32 list behind a TComboBox: a CBS_DROPDOWN box whose field, selection and drop-down
// list the toolkit-free driver runs. The peer passes the box's events on to it and shows what
// it says; whatever the box would do of its own accord with them is undone or kept from it.
class TComboBoxPeer : public TControlPeer, public TListDriver {
public:
    TComboBoxPeer(TForm& form, TComboBox& owner);

    void Command(WORD code) override;
    void Layout(int dpi) override;

    bool Dropped() const;
    HWND FieldHandle() const { return FieldPart ? FieldPart->Handle : nullptr; }
    HWND ListHandle() const { return ListPart ? ListPart->Handle : nullptr; }

    // The wheel over the field or the box, in WM_MOUSEWHEEL's units; the open list scrolls.
    void WheelTurned(WPARAM wParam, LPARAM lParam);
    // Runs a mouse message through the box's own handling, then tells the driver what came of
    // it: the list opened, or closed with a click on an item (`clicked`) or elsewhere.
    template <class Handling> LRESULT Mouse(int clicked, Handling&& handling);
    // The mouse moved the open list's mark.
    void Hovered();

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

    void ShowItems(const std::vector<std::u16string>& items) override;
    TListField Field() const override;
    void SetField(const TListField& field) override;
    void ShowList(bool open) override;
    void ShowHighlight(int index) override;

private:
    // The box's own changes to the field and the list, which the peer undoes: none reach the
    // driver.
    bool Native() const { return NativeDepth > 0; }
    void ShowSelected();

    std::unique_ptr<TListFieldPeer> FieldPart;
    std::unique_ptr<TDropListPeer> ListPart;
    int NativeDepth = 0;
};
