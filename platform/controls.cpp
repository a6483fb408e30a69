// SPDX-License-Identifier: MIT
#include "controls.h"

#include <QPainter>

// Gives a form, a picture and a button their working in Qt: events go out through RunHandler with
// the object itself as sender, and painting shows the image that Canvas creates on first use.
TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::Create() {
    RunHandler(OnCreate, this);
}

void TForm::Destroy() {
    if (Destroyed)
        return;
    // Set before the handler runs, so that a Destroy called from within it returns at once.
    Destroyed = true;
    RunHandler(OnDestroy, this);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TCanvas& TImage::Canvas() {
    if (Image.isNull()) {
        const qreal ratio = devicePixelRatioF();
        Image = QImage(qRound(width() * ratio), qRound(height() * ratio), QImage::Format_RGB32);
        // At a ratio of 1.5, a width of 100 gives 150 pixels that still paint 100 wide.
        Image.setDevicePixelRatio(ratio);
        Image.fill(Qt::white);
        Painter.emplace(Image);
    }
    update();
    return *Painter;
}

void TImage::paintEvent(QPaintEvent*) {
    if (Image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), Image);
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { RunHandler(OnClick, this); });
}
