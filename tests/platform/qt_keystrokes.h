// SPDX-License-Identifier: MIT
#pragma once

// Performs the steps of the keystroke table on a real Qt list, as a person would.

#include "tests/platform/keystroke_cases.h"
#include "tests/support/wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QString>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace keystrokes {

inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                const QString& text = {}) {
    // Sent to the focus window like a real key press, so it reaches the focus widget or the
    // open list.
    QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(nullptr), key, text, modifiers);
}

inline void Type(const QString& text) {
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        const Qt::Key key = upper.unicode() < 0x80 ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        Key(key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

inline void SendToFocus(QEvent& event) {
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
}

// Clicks a point of the open list as a person does: the pointer comes there first. A list opened
// with the mouse ignores a release that comes too soon after the click that opened it, until a
// timer ends that a busy machine may deliver late; the pointer's move ends it too.
inline void PointAndClick(QAbstractItemView& view, QPoint at) {
    QWidget* viewport = view.viewport();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
}

inline void ClickItem(QComboBox& box, int item) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, PatienceMs));
    const QRect rect = view->visualRect(box.model()->index(item, box.modelColumn()));
    PointAndClick(*view, rect.center());
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, PatienceMs));
}

// The middle of item N of the open list, once it is open and takes clicks.
inline QPoint ItemCentre(QComboBox& box, int item) {
    QAbstractItemView* view = box.view();
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, PatienceMs));
    return view->visualRect(box.model()->index(item, box.modelColumn())).center();
}

inline void Perform(QComboBox& box, const QString& step) {
    if (!step.startsWith('<') || !step.endsWith('>') || step.size() < 3) {
        Type(step);
        return;
    }
    const QString inner = step.mid(1, step.size() - 2);
    const QString name = inner.section(':', 0, 0);
    const QString value = inner.section(':', 1);
    if (inner == "FocusOut") {
        Key(Qt::Key_Tab);
    } else if (name == "Click") {
        ClickItem(box, value.toInt());
    } else if (name == "Item") {
        QAbstractItemView* view = box.view();
        const QPoint at = ItemCentre(box, value.toInt());
        PointAndClick(*view, at);
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, PatienceMs));
    } else if (name == "Hover") {
        QTest::mouseMove(box.view()->viewport(), ItemCentre(box, value.toInt()));
    } else if (name == "Paste") {
        QGuiApplication::clipboard()->setText(value);
        Key(Qt::Key_V, Qt::ControlModifier);
    } else if (name == "Preedit") {
        QInputMethodEvent event(value, {});
        SendToFocus(event);
    } else if (name == "Commit") {
        QInputMethodEvent event;
        event.setCommitString(value);
        SendToFocus(event);
    } else if (name == "Wheel") {
        const QPointF at(box.width() / 2.0, box.height() / 2.0);
        QWheelEvent event(at, box.mapToGlobal(at), {}, QPoint(0, value.toInt()), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &event);
    } else {
        const QKeyCombination key = QKeySequence(inner, QKeySequence::PortableText)[0];
        Key(key.key(), key.keyboardModifiers());
    }
}

} // namespace keystrokes
