// DeckWindow: saving its deck, reverting it, and asking before it closes.
#include "deck_window.h"

#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "model/bidi_text.h"
#include "ui/alerts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPushButton>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace kestova {

namespace {

// How long closing waits for a save that is writing before it tells what it
// waits for and answers again.
constexpr int closeWaitMs = 2000;

// A package is a folder holding the deck's JSON file; anything else at a
// Save As target is the user's own and is never replaced.
bool isDeckPackage(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && QFileInfo(QDir(path).filePath(QStringLiteral("deck.json"))).isFile();
}

QString fileDisplayName(const QString &path)
{
    return isolatedText(QFileInfo(path).fileName());
}

// Another deck window of the program that has the package at `path` open.
bool isOpenInAnotherWindow(const QString &path, const DeckWindow *except)
{
    const QString place = canonicalPlace(path);
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [&](QWidget *widget) {
        const auto *window = qobject_cast<DeckWindow *>(widget);
        return window && window != except && !window->document()->path().isEmpty() &&
               canonicalPlace(window->document()->path()) == place;
    });
}

} // namespace

void DeckWindow::save(const std::function<void(bool saved)> &done)
{
    if (m_document->path().isEmpty())
        saveAs(done);
    else
        startSave(m_document->path(), done);
}

void DeckWindow::saveAs(const std::function<void(bool saved)> &done)
{
    // A deck never saved is offered under its title, where it has one.
    QString name = m_document->path().isEmpty()
                       ? packageNameFromTitle(m_document->deck().title.value_or(QString()))
                       : QString();
    if (name.isEmpty())
        name = displayName();
    auto *dialog =
        new PackageFileDialog(PackageFileDialog::Purpose::saveAs, this, name, m_document->path());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PackageFileDialog::packageChosen, this,
            [this, done](const QString &path) { saveAsTo(path, done); });
    connect(dialog, &QDialog::rejected, this, [done] {
        if (done)
            done(false);
    });
    dialog->open();
}

void DeckWindow::saveAsTo(const QString &path, const std::function<void(bool saved)> &done)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    const bool samePackage = target == QFileInfo(m_document->path()).absoluteFilePath();
    if (!samePackage && isOpenInAnotherWindow(target, this)) {
        // Its window would go on showing, and later saving, a deck that is
        // no longer there.
        openAlert(this, QMessageBox::Warning,
                  tr("“%1” can’t be replaced because it is open in another window.")
                      .arg(fileDisplayName(target)),
                  tr("Close that window first, or choose another name or another folder."));
        if (done)
            done(false);
        return;
    }
    if (!samePackage && (info.exists() || info.isSymLink()) && !isDeckPackage(target)) {
        openAlert(this, QMessageBox::Warning,
                  tr("“%1” can’t be replaced because it isn’t a Kestova deck.")
                      .arg(fileDisplayName(target)),
                  tr("Choose another name or another folder."));
        if (done)
            done(false);
        return;
    }
    if (samePackage || !info.exists()) {
        startSave(target, done);
        return;
    }
    QMessageBox *ask = openAlert(
        this, QMessageBox::Warning,
        tr("“%1” already exists. Do you want to replace it?").arg(fileDisplayName(target)),
        tr("A deck with the same name already exists in “%1”. Replacing it will overwrite its "
           "current contents.")
            .arg(isolatedText(QFileInfo(info.absolutePath()).fileName())),
        QMessageBox::Cancel);
    QPushButton *replace = ask->addButton(tr("Replace"), QMessageBox::DestructiveRole);
    ask->setDefaultButton(QMessageBox::Cancel);
    connect(ask, &QMessageBox::finished, this, [this, ask, replace, target, done] {
        if (ask->clickedButton() == replace)
            startSave(target, done);
        else if (done)
            done(false);
    });
}

void DeckWindow::startSave(const QString &target, const std::function<void(bool saved)> &done,
                           const FoundFolder *over)
{
    // Saves run one after another; each reports in the order it was asked.
    // One asked for while the last one has not begun writing joins it.
    const bool own = over                           ? m_document->saveOverAsync(*over)
                     : target == m_document->path() ? m_document->saveAsync()
                                                    : m_document->saveAsAsync(target);
    if (own || m_runningSaves.isEmpty())
        m_runningSaves.append({target, {}});
    m_runningSaves.last().done.append(done);
    updateModifiedMarker();
}

void DeckWindow::finishSave(bool succeeded, const QString &message, const QString &leftBehind,
                            const QString &lacking, const QString &lackingDetails)
{
    updateModifiedMarker();
    if (m_runningSaves.isEmpty())
        return;
    const auto [target, done] = m_runningSaves.takeFirst();
    // Another folder at the package's name: those who asked for the save
    // learn whether the deck was saved once the user has said what to do.
    const std::optional<FoundFolder> found =
        succeeded ? std::nullopt : m_document->anotherFolderFound();
    QList<QMessageBox *> notices;
    if (succeeded) {
        emit saved(target);
        if (!message.isEmpty()) {
            notices.append(openAlert(this, QMessageBox::Warning,
                                     tr("The document “%1” was saved without its preview pictures.")
                                         .arg(fileDisplayName(target)),
                                     message));
        }
        if (!lacking.isEmpty()) {
            QMessageBox *told = openAlert(
                this, QMessageBox::Warning,
                tr("The document “%1” was saved without some of the files of its package.")
                    .arg(fileDisplayName(target)),
                quotedNamesBreakingAtSlashes(lacking));
            // Every one of them, where the notice names only some.
            setAlertDetails(told, lackingDetails);
            notices.append(told);
        }
        if (!leftBehind.isEmpty()) {
            notices.append(openAlert(this, QMessageBox::Warning,
                                     tr("The document “%1” was saved, but not all that it replaced "
                                        "could be removed.")
                                         .arg(fileDisplayName(target)),
                                     leftBehind));
        }
    } else if (!found && !message.isEmpty()) {
        // A save stopped on the user's word has nothing to say.
        openAlert(this, QMessageBox::Warning,
                  tr("The document “%1” could not be saved.").arg(fileDisplayName(target)),
                  message);
    }
    QList<std::function<void(bool saved)>> answers = done;
    // The wait the closing told of is over: closing goes on, once the user
    // has said what to do of another folder found.
    if (m_closeWaitsForSave && !m_document->isWaitingForAnotherProgram()) {
        m_closeWaitsForSave = false;
        if (QMessageBox *prompt = std::exchange(m_closePrompt, nullptr))
            prompt->reject();
        if (m_closing) {
            answers.append([this](bool) {
                if (m_closing)
                    askBeforeClosing({});
            });
        }
    }
    if (found) {
        askToSaveOver(*found, answers);
        return;
    }
    const auto answer = [answers, succeeded] {
        for (const auto &each : answers) {
            if (each)
                each(succeeded);
        }
    };
    // A window that closes once saved goes only when the user has read what
    // the save tells, as it stays for a save without closing.
    if (m_closing && !notices.isEmpty()) {
        auto open = std::make_shared<qsizetype>(notices.size());
        for (QMessageBox *notice : std::as_const(notices)) {
            connect(notice, &QMessageBox::finished, this, [open, answer] {
                if (--*open == 0)
                    answer();
            });
        }
        return;
    }
    answer();
}

QString DeckWindow::saveOverText(const FoundFolder &found) const
{
    const QString name = fileDisplayName(m_document->path());
    const auto slides = [](qsizetype count) {
        return count == 1 ? tr("1 slide") : tr("%n slides", nullptr, int(count));
    };
    QString there;
    if (found.deck && !found.deck->title.isEmpty()) {
        there = tr("The folder now at “%1” holds the deck “%2” of %3.")
                    .arg(name, isolatedText(found.deck->title), slides(found.deck->slides));
    } else if (found.deck) {
        there = tr("The folder now at “%1” holds an untitled deck of %2.")
                    .arg(name, slides(found.deck->slides));
    } else if (found.deckFile) {
        there = tr("The folder now at “%1” holds a deck file that cannot be read.").arg(name);
    }
    const QString leave = tr("To leave that folder as it is, choose Save As… and another name.");
    if (there.isEmpty()) {
        return tr("Saving over it writes the deck, its images and its previews into the folder "
                  "now at “%1”; every other file there stays.")
                   .arg(name) +
               QLatin1Char(' ') + leave;
    }
    // What was there is lost to the user who says yes: they learn it first.
    return there + QLatin1Char(' ') +
           tr("Saving over it replaces that deck file: its slides give way to the %1 of this "
              "deck, whose images and previews are written there too; every other file there "
              "stays.")
               .arg(slides(m_document->deck().slides.size())) +
           QLatin1Char(' ') + leave;
}

void DeckWindow::askToSaveOver(const FoundFolder &found,
                               const QList<std::function<void(bool saved)>> &done)
{
    const QString name = fileDisplayName(m_document->path());
    QMessageBox *ask = openAlert(
        this, QMessageBox::Warning,
        found.another ? tr("“%1” has been replaced by another folder since the document was "
                           "opened.")
                            .arg(name)
                      : tr("The deck file in “%1” has been changed by another program since the "
                           "document was opened.")
                            .arg(name),
        (found.another ? QString()
                       : tr("The folder may hold another deck now.") + QLatin1Char(' ')) +
            saveOverText(found),
        QMessageBox::Cancel);
    QPushButton *over = ask->addButton(tr("Save Over It"), QMessageBox::DestructiveRole);
    QPushButton *elsewhere = ask->addButton(tr("Save As…"), QMessageBox::ActionRole);
    ask->setDefaultButton(QMessageBox::Cancel);
    connect(ask, &QMessageBox::finished, this, [this, ask, over, elsewhere, found, done] {
        const auto answer = [done](bool saved) {
            for (const auto &each : done) {
                if (each)
                    each(saved);
            }
        };
        if (ask->clickedButton() == over)
            startSave(m_document->path(), answer, &found);
        else if (ask->clickedButton() == elsewhere)
            saveAs(answer);
        else
            answer(false);
    });
}

void DeckWindow::revertToSaved()
{
    if (m_document->path().isEmpty() || !m_document->isModified())
        return;
    QMessageBox *ask = openAlert(
        this, QMessageBox::Warning,
        tr("Do you want to revert to the most recently saved version of the document “%1”?")
            .arg(isolatedText(displayName())),
        tr("Your current changes will be lost."), QMessageBox::Cancel);
    QPushButton *revert = ask->addButton(tr("Revert"), QMessageBox::DestructiveRole);
    connect(ask, &QMessageBox::finished, this, [this, ask, revert] {
        if (ask->clickedButton() == revert)
            startRevert();
    });
}

void DeckWindow::startRevert()
{
    const QString path = m_document->path();
    using Result = std::variant<OpenedPackage, PackageError>;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        Result result = watcher->result();
        if (const auto *failure = std::get_if<PackageError>(&result)) {
            openAlert(this, QMessageBox::Warning,
                      tr("The document “%1” could not be reverted.").arg(fileDisplayName(path)),
                      failure->message);
            return;
        }
        m_document->revert(std::move(std::get<OpenedPackage>(result)));
    });
    watcher->setFuture(QtConcurrent::run(readPackage, path));
}

void DeckWindow::askBeforeClosing(const std::function<void(bool mayClose)> &done)
{
    // A save under way ends first; whether anything is left unsaved is
    // known only then. One that waits for another program's, or that the
    // disk holds up past a moment, is no reason to stop answering.
    m_document->runSavesUntilOneWaits(QDeadlineTimer(closeWaitMs));
    if (done)
        m_closeWaiters.append(done);
    m_closing = true;
    if (m_closePrompt) {
        m_closePrompt->raise();
        return;
    }
    if (m_document->isWaitingForAnotherProgram() || m_document->isWriting()) {
        askWhileSaveWaits();
        return;
    }
    if (!m_document->isModified()) {
        finishAsking(true);
        return;
    }
    raise();
    activateWindow();
    QMessageBox *ask = openAlert(this, QMessageBox::Warning,
                                 tr("Do you want to save the changes made to the document “%1”?")
                                     .arg(isolatedText(displayName())),
                                 tr("Your changes will be lost if you don’t save them."),
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    ask->button(QMessageBox::Discard)->setText(tr("Don’t Save"));
    ask->setDefaultButton(QMessageBox::Save);
    m_closePrompt = ask;
    connect(ask, &QMessageBox::finished, this, [this, ask] {
        switch (ask->standardButton(ask->clickedButton())) {
        case QMessageBox::Save:
            // Unless the closing was answered while the save waited.
            save([this](bool saved) {
                if (m_closing)
                    finishAsking(saved);
            });
            break;
        case QMessageBox::Discard:
            finishAsking(true);
            break;
        default:
            finishAsking(false);
            break;
        }
    });
}

void DeckWindow::askWhileSaveWaits()
{
    raise();
    activateWindow();
    const QString name = isolatedText(displayName());
    const QString file = fileDisplayName(m_runningSaves.isEmpty() ? m_document->path()
                                                                  : m_runningSaves.first().target);
    QMessageBox *ask = nullptr;
    if (m_document->isWaitingForAnotherProgram()) {
        ask = openAlert(this, QMessageBox::Warning,
                        tr("The document “%1” is waiting to be saved.").arg(name),
                        tr("Another Kestova program is saving “%1” right now. The document is "
                           "saved as soon as it is done, and the window closes then.")
                            .arg(file),
                        QMessageBox::Discard | QMessageBox::Cancel);
        ask->button(QMessageBox::Discard)->setText(tr("Don’t Save"));
    } else {
        // What is being written cannot be called off: only the closing can.
        ask = openAlert(this, QMessageBox::Warning,
                        tr("The document “%1” is still being saved.").arg(name),
                        tr("Saving “%1” is taking longer than it should: the disk it is on may "
                           "not be answering. The window closes as soon as the save is done.")
                            .arg(file),
                        QMessageBox::Cancel);
    }
    ask->setDefaultButton(QMessageBox::Cancel);
    m_closePrompt = ask;
    m_closeWaitsForSave = true;
    connect(ask, &QMessageBox::finished, this, [this, ask] {
        // Closed by the end of the wait, the prompt answers nothing.
        if (m_closePrompt != ask)
            return;
        m_closePrompt = nullptr;
        m_closeWaitsForSave = false;
        // The save goes on waiting until the window closes, so that a quit
        // called off at a later window leaves this one as it was.
        finishAsking(ask->standardButton(ask->clickedButton()) == QMessageBox::Discard);
    });
}

void DeckWindow::finishAsking(bool mayClose)
{
    m_closing = false;
    for (const auto &waiter : std::exchange(m_closeWaiters, {}))
        waiter(mayClose);
}

void DeckWindow::closeAsked()
{
    // Only Don't Save lets a window whose save waits close.
    m_document->cancelWaitingSaves();
    m_closeApproved = true;
    close();
}

void DeckWindow::closeAsking(const std::function<void(bool closed)> &done)
{
    askBeforeClosing([this, done](bool mayClose) {
        if (mayClose)
            closeAsked();
        if (done)
            done(mayClose);
    });
}

} // namespace kestova
