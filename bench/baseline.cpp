// SPDX-License-Identifier: MIT
// The yardstick for the program's start-up: a bare Qt window of the program's size and
// controls (a label showing a picture, two editable combo boxes, two buttons) with no sound
// and none of the program's own code. It quits once its first paint is done.
#include "chord/chord.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace {

template <class Names> QStringList Texts(const Names& names) {
    QStringList texts;
    for (std::string_view name : names)
        texts << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return texts;
}

QComboBox* EditableBox(const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    return box;
}

class TFirstPaintQuits : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Harmodex baseline"));
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    window.setFont(font);

    QImage picture(246, 86, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    auto* label = new QLabel(&window);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setGeometry(0, 0, 246, 86);

    EditableBox(Texts(RootNames), &window)->setGeometry(0, 90, 116, 20);
    EditableBox(Texts(ChordTypeNames), &window)->setGeometry(120, 90, 126, 20);
    (new QPushButton(QStringLiteral("WEB（サポート）"), &window))->setGeometry(120, 110, 126, 26);
    (new QPushButton(QStringLiteral("MIDIで聞く"), &window))->setGeometry(0, 110, 116, 26);

    window.setFixedSize(246, 136);
    window.move(245, 183);
    TFirstPaintQuits quitter;
    window.installEventFilter(&quitter);
    window.show();
    return application.exec();
}
