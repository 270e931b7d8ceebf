#pragma once

#include "app/updater.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kestova {

// The window of a check the user asked for, and of a new version found by an
// automatic check: first "checking", then what the check found.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDialog(const QString &currentVersion, QWidget *parent = nullptr);

    void showChecking();
    void showResult(const UpdateCheckResult &result);

    QString headline() const;
    QString message() const;
    QString notes() const;
    // The button that opens the release page, shown only for a new version.
    QPushButton *releasePageButton() const { return m_releasePageButton; }
    QPushButton *closeButton() const { return m_closeButton; }

signals:
    // The dialog was closed while the check was still running.
    void checkCancelled();

protected:
    void reject() override;

private:
    void present();

    QString m_currentVersion;
    QUrl m_releasePage;
    bool m_checking = false;
    QLabel *m_headline;
    QLabel *m_message;
    QProgressBar *m_progress;
    QPlainTextEdit *m_notes;
    QPushButton *m_releasePageButton;
    QPushButton *m_closeButton;
};

} // namespace kestova
