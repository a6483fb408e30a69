// SPDX-License-Identifier: MIT
#pragma once

// The Qt side of the platform's classes. Only the Qt backend and the tests of the Qt program
// include this.

#include "platform/application.h"
#include "platform/controls.h"

#include <QApplication>
#include <QPoint>
#include <QSize>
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

    void Place(const TForm&) { Widget->setGeometry(Left, Top, Width, Height); }

    QWidget* const Widget; // a child of the form's window
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The form's window: a class of its own, so that screen readers are told it is a frame, and so
// that it can keep itself on the screen once the window manager has framed it.
class TQtWindow : public QWidget {
    Q_OBJECT
public:
    // Where the window opens: the form's position, or just inside the screen's available area.
    void SetDesignedPosition(QPoint position);

protected:
    bool event(QEvent* event) override;

private:
    void Place();

    QPoint Designed;
    QSize PlacedAt; // the outer size the position was worked out for
};

// Shows the image control's picture 1:1; screen readers know it as a graphic.
class TQtImage : public QWidget {
    Q_OBJECT
public:
    TQtImage(const TPicture& picture, QWidget* parent) : QWidget(parent), Picture(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TPicture& Picture;
};

class TFormPeer {
public:
    std::unique_ptr<TQtWindow> Window = std::make_unique<TQtWindow>();
};

// Gives the program's controls what a screen reader needs to know of them; once, before any
// window is shown.
void InstallAccessibility();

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
