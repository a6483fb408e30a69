// SPDX-License-Identifier: MIT
#pragma once

#include "platform/controls.h"
#include "platform/list_driver.h"

#include <QComboBox>

class QKeyEvent;

// The Qt list behind a TComboBox: an editable QComboBox whose field and drop-down list show
// what the list's driver says, keystroke by keystroke, instead of Qt's own completer, insert
// policy and popup keys.
class TQtComboBox : public QComboBox, public TListDriver {
    Q_OBJECT
public:
    TQtComboBox(TComboBox& owner, QWidget* parent);

    // The program's list this box stands for.
    TComboBox& List() const { return Owner; }

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    void ShowItems(const std::vector<std::u16string>& items) override;
    TListField Field() const override;
    void SetField(const TListField& field) override;
    void ShowList(bool open) override;
    void ShowHighlight(int index) override;

private:
    // A key for the field or the open list; false when neither has a use for it.
    bool Key(QKeyEvent& event);

    TComboBox& Owner;
};
