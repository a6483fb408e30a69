// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool OpenWebAddress(const TForm*, std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}
