// SPDX-License-Identifier: MIT
#pragma once

#include "platform/picture.h"

#include <QObject>
#include <QUrl>
#include <vector>

// Takes the web button's requests instead of a browser: install it with
// QDesktopServices::setUrlHandler(scheme, &catcher, "open").
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    void open(const QUrl& url) { Opened.push_back(url); }
};

// The keyboard picture of a chord, drawn afresh at the given scale.
TPicture DrawnChord(int root, int type, double scale);
