// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include "platform/web_address.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

bool OpenWebAddress(const TForm*, std::string_view address) {
    if (!IsWebAddress(address))
        return false;
    // Taken as written: the rule has left only ASCII, already percent-encoded.
    const QUrl url = QUrl::fromEncoded(
        QByteArray(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}
