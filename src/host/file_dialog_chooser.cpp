// SPDX-License-Identifier: Apache-2.0
#include "host/file_dialog_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

namespace veltroa::host {

namespace {

// Both ways of asking for a file end in choose(), told apart by the accept mode: it sets up a
// QFileDialog, ties its two outcomes to one callback and returns as soon as the dialog is open.
// The answer comes later from the event loop, as a path or as none, and is dropped if the context
// has been destroyed by then.
void choose(const FileChoice &choice, QFileDialog::AcceptMode mode, QObject *context, FileChooser::Done done)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow(), choice.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(choice.filter);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!choice.suggestedName.isEmpty())
        dialog->selectFile(choice.suggestedName);
    // Either signal ends the choice; the first one answers.
    auto answer = std::make_shared<FileChooser::Done>(std::move(done));
    QPointer<QObject> guard(context);
    const auto reply = [answer, guard](std::optional<QString> path) {
        if (!*answer)
            return;
        // Emptied before the call, so a second signal, even one raised while the callback runs,
        // finds nothing to call. Both lambdas hold copies of reply, which share this one function
        // through the pointer.
        FileChooser::Done once = std::exchange(*answer, nullptr);
        if (guard)
            once(std::move(path));
    };
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [reply](const QString &path) { reply(path); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [reply] { reply(std::nullopt); });
    dialog->open();
}

} // namespace

void DialogFileChooser::chooseToOpen(const FileChoice &choice, QObject *context, Done done)
{
    choose(choice, QFileDialog::AcceptOpen, context, std::move(done));
}

void DialogFileChooser::chooseToSave(const FileChoice &choice, QObject *context, Done done)
{
    choose(choice, QFileDialog::AcceptSave, context, std::move(done));
}

} // namespace veltroa::host
