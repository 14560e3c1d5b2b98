// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace veltroa::host {

struct FileChoice
{
    // The dialog's title: "Export portfolio".
    QString title{};
    // The name offered when saving: "portfolio.csv".
    QString suggestedName{};
    // As QFileDialog takes it: "CSV files (*.csv)".
    QString filter = QStringLiteral("CSV files (*.csv)");
};

// Lets the user pick a file to read or to write. Never blocks: `done` runs later with the chosen
// path, or none when the user cancels, and only while `context` exists.
class FileChooser
{
public:
    virtual ~FileChooser() = default;

    using Done = std::function<void(std::optional<QString> path)>;
    virtual void chooseToOpen(const FileChoice &choice, QObject *context, Done done) = 0;
    virtual void chooseToSave(const FileChoice &choice, QObject *context, Done done) = 0;
};

// Reads a whole file of at most `maxBytes`; a larger file is not read at all. The error says why in
// words.
std::variant<QByteArray, QString> readFileAtMost(const QString &path, qint64 maxBytes);
// Replaces the file with `bytes` at once (a crash leaves the old file or the new one, never half of
// one); the error says why it failed.
std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes);

} // namespace veltroa::host
