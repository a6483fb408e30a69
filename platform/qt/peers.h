// SPDX-License-Identifier: MIT
#pragma once

// The Qt side of the platform's classes. Only the Qt backend and the tests of the Qt program
// include this.

#include "platform/application.h"
#include "platform/controls.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <memory>
#include <string_view>

// The program's UTF-8 texts as Qt holds them.
inline QString QtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class TQtComboBox;

class TControlPeer {
public:
    explicit TControlPeer(QWidget* widget) : Widget(widget) {}
    virtual ~TControlPeer() { delete Widget; }
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    QWidget* const Widget; // a child of the form's window
};

class TFormPeer {
public:
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
};

class TApplicationPeer {
public:
    std::unique_ptr<QApplication> Qt;
};

// The Qt widgets behind the program's window and controls.
inline QWidget* QtWidget(const TForm& form) {
    return form.Peer().Window.get();
}
inline QWidget* QtWidget(const TControl& control) {
    return control.Peer().Widget;
}
TQtComboBox* QtComboBox(const TComboBox& box);
