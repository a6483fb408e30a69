// SPDX-License-Identifier: MIT
#pragma once

// Performs the steps of the keystroke table on a real Qt list, as a person would.

#include "tests/platform/keystroke_cases.h"
#include "tests/platform/steps.h"
#include "tests/support/wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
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

// Opens or closes the list with a click on its arrow, as a person does.
inline void ClickArrow(QComboBox& box) {
    QAbstractItemView* view = box.view();
    const bool open = view->isVisible();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([view, open] { return view->isVisible() != open; }, PatienceMs));
}

inline void Perform(QComboBox& box, const char* spelled) {
    using TKind = TStep::TKind;
    const TStep step = ParseStep(spelled);
    const QString text = QString::fromStdString(step.Text);
    switch (step.Kind) {
    case TKind::Type:
        Type(text);
        return;
    case TKind::Key: {
        const QKeyCombination key = QKeySequence(text, QKeySequence::PortableText)[0];
        Key(key.key(), key.keyboardModifiers());
        return;
    }
    case TKind::FocusOut:
        Key(Qt::Key_Tab);
        return;
    case TKind::ClickField: {
        QWidget* field = box.lineEdit();
        QTest::mouseClick(field, Qt::LeftButton, {},
                          QPoint(field->width() - 2, field->height() / 2));
        return;
    }
    case TKind::Arrow:
        ClickArrow(box);
        return;
    case TKind::Click:
        ClickItem(box, step.Number);
        return;
    case TKind::Item: {
        QAbstractItemView* view = box.view();
        const QPoint at = ItemCentre(box, step.Number);
        PointAndClick(*view, at);
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, PatienceMs));
        return;
    }
    case TKind::Hover:
        QTest::mouseMove(box.view()->viewport(), ItemCentre(box, step.Number));
        return;
    case TKind::Paste:
        QGuiApplication::clipboard()->setText(text);
        Key(Qt::Key_V, Qt::ControlModifier);
        return;
    case TKind::Preedit: {
        QInputMethodEvent event(text, {});
        SendToFocus(event);
        return;
    }
    case TKind::Commit: {
        QInputMethodEvent event;
        event.setCommitString(text);
        SendToFocus(event);
        return;
    }
    case TKind::Wheel: {
        const QPointF at(box.width() / 2.0, box.height() / 2.0);
        QWheelEvent event(at, box.mapToGlobal(at), {}, QPoint(0, step.Number), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &event);
        return;
    }
    case TKind::Unknown:
        break;
    }
    FAIL() << "no such step: " << spelled;
}

} // namespace keystrokes
