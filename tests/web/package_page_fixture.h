#pragma once

// The fixture of the tests that show pages of deck packages: packages
// written into a temporary folder, pages loaded as a slide's, and what
// their scripts come to.

#include "web/package_site.h"
#include "web/web_page.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace kestova::test {

// Helpers the pages use: each answers with what it read, or "refused".
inline const QByteArray readers =
    "<script>"
    "window.read = url => fetch(url).then(r => r.ok ? r.text() : 'refused', () => 'refused');"
    "window.imageWidth = url => new Promise(done => { const i = new Image();"
    " i.onload = () => done(String(i.naturalWidth)); i.onerror = () => done('refused');"
    " i.src = url; });"
    "window.readSync = url => { try { const r = new XMLHttpRequest(); r.open('GET', url, false);"
    " r.send(); return r.status === 200 ? r.responseText : 'refused'; }"
    " catch (e) { return 'refused'; } };"
    "</script>";

class PackagePageFixture : public WebProfileTest
{
protected:
    void write(const QString &path, const QByteArray &contents)
    {
        writeFile(m_folder.filePath(path), contents);
    }
    void write(const char *path, const QByteArray &contents)
    {
        write(QString::fromUtf8(path), contents);
    }

    void link(const char *target, const char *path)
    {
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(target), m_folder.filePath(QString::fromUtf8(path))));
    }

    QUrl fileUrl(const char *path) const
    {
        return QUrl::fromLocalFile(m_folder.filePath(QString::fromUtf8(path)));
    }

    // A page showing the slide address `address` once it has loaded.
    std::unique_ptr<WebPage> showSlide(const QUrl &address)
    {
        std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
        page->loadSlideAddress(address);
        EXPECT_TRUE(
            runUntil([&] { return page->loadStatus().state != WebLoadStatus::State::loading; },
                     expectedWaitMs));
        return page;
    }

    // What the page's script `expression` comes to, once its promise, if
    // any, has settled, as text.
    static QString settled(WebPage &page, const QString &expression)
    {
        runScript(page, QStringLiteral("window.settled = undefined;"
                                       "Promise.resolve().then(() => %1).then("
                                       "v => window.settled = String(v),"
                                       "e => window.settled = 'failed ' + e)")
                            .arg(expression));
        QVariant result;
        runUntil(
            [&] {
                result = runScript(page, QStringLiteral("window.settled"));
                return result.isValid();
            },
            expectedWaitMs);
        return result.toString();
    }
    static std::string settled(WebPage &page, const char *expression)
    {
        return settled(page, QString::fromUtf8(expression)).toStdString();
    }

    QString siteOf(const char *package) const
    {
        return packageSiteHost(
            QFileInfo(m_folder.filePath(QString::fromUtf8(package))).canonicalFilePath());
    }

    QTemporaryDir m_folder;
    WebProfileStore m_store;
};

} // namespace kestova::test
