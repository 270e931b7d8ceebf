#pragma once

#include "app/about_statements.h"

#include <QDialog>

class QLabel;

namespace kestova {

// The About window: icon, name, version, tagline and rights.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(const BuildInfo &build = BuildInfo::current(), QWidget *parent = nullptr);

    // "0.4 Alpha" for an alpha, otherwise empty: the version line then shows
    // the version with its build number.
    static QString applicationVersion(const BuildInfo &build);
    // The line under the name.
    static QString versionLine(const BuildInfo &build);

    QString versionLineText() const;

private:
    QLabel *m_version;
};

// Opens the About window, or brings it to the front when it is open.
void showAboutPanel();

} // namespace kestova
