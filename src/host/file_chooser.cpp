// SPDX-License-Identifier: Apache-2.0
#include "host/file_chooser.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace veltroa::host {

std::variant<QByteArray, QString> readFileAtMost(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"Could not open " + QFileInfo(path).fileName() + u": " + file.errorString();
    // One byte beyond the limit tells a file that is too large without reading it all.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return u"Could not read " + QFileInfo(path).fileName() + u": " + file.errorString();
    return bytes;
}

std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return u"Could not save " + QFileInfo(path).fileName() + u": " + file.errorString();
    return std::nullopt;
}

} // namespace veltroa::host
