// SPDX-License-Identifier: MIT
#include "shell.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so HTTPS: passes too; file:, mailto: and text without
    // a scheme return false.
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}
