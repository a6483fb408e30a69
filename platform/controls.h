// SPDX-License-Identifier: MIT
#pragma once

#include "platform/canvas.h"
#include "platform/events.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <optional>

// A top-level window. The application object runs its OnCreate once the window and its
// controls exist, and its OnDestroy when it is hidden for good, before it is freed.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    void Create();
    void Destroy();

private:
    bool Destroyed = false;
};

// Shows a picture 1:1 and offers a canvas on it. The picture comes into being on the first
// use of the canvas, as large as the control, at the screen's device pixel ratio; the control
// keeps the picture's size.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // Drawing marks the picture as changed; it is shown at the next repaint.
    TCanvas& Canvas();
    const QImage& Picture() const { return Image; }

    // Width and height in logical pixels.
    int Width() const { return width(); }
    int Height() const { return height(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Image;
    std::optional<TCanvas> Painter;
};

// A push button that is never a default button, so Enter and Esc do not press it.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(const QString& caption, QWidget* parent = nullptr);

    TNotifyEvent OnClick;
};
