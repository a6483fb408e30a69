// SPDX-License-Identifier: MIT
#pragma once

#include "peers.h"
#include "platform/list_driver.h"

#include <vector>

// The web list behind a TComboBox: a text field in the ARIA combobox pattern with a drop-down
// list of its own. It passes the page's events to its driver and shows what the driver says:
// typed text comes in beforeinput (phone keyboards and input methods send no usable keydown),
// compositions between compositionstart and compositionend, paste and Delete as edits of the
// field itself.
class TComboBoxPeer : public TControlPeer, public TListDriver {
public:
    TComboBoxPeer(TForm& form, TComboBox& owner);

    bool Event(TDomEvent kind, int value) override;
    void SetAccessibleName(std::string_view name) override;
    void LaidOut(double scale, double pictureScale, bool touch) override;

protected:
    void ShowItems(const std::vector<std::u16string>& items) override;
    TListField Field() const override;
    void SetField(const TListField& field) override;
    void ShowList(bool open) override;
    void ShowHighlight(int index) override;

private:
    bool PressKey(int key);

    TComboBox& Owner;
    int List; // the listbox
    std::string Id;
    std::vector<int> Options;
    int Selected = -1;     // the option marked as the selected item
    int MarkedOption = -1; // the option marked as the open list's highlight
};
