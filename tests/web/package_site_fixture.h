#pragma once

// The fixture of the tests of a package's site: a deck package whose page
// can read its files and tell their types.

#include "package_page_fixture.h"

namespace kestova::test {

inline const QByteArray typeReader =
    "<script>"
    "window.typeOf = url => { try { const r = new XMLHttpRequest(); r.open('GET', url, false);"
    " r.send(); return r.status === 200 ? r.getResponseHeader('Content-Type') : 'refused'; }"
    " catch (e) { return 'refused'; } };"
    "</script>";

class PackageSiteTest : public PackagePageFixture
{
protected:
    PackageSiteTest()
    {
        write("Talk.kestova/deck.json", "{}");
        write("Talk.kestova/page/index.html",
              "<html><head>" + readers + typeReader + "</head><body>TALK</body></html>");
    }

    // What a module script of the page that calls done(value) gives; a
    // module that fails to load gives "refused".
    static QString moduleResult(const char *module)
    {
        return QStringLiteral("new Promise(resolve => { window.done = resolve;"
                              " const s = document.createElement('script'); s.type = 'module';"
                              " s.onerror = () => resolve('refused'); s.textContent = \"%1\";"
                              " document.head.append(s); })")
            .arg(QString::fromUtf8(module));
    }

    // The slide's page of Talk.kestova, loaded.
    std::unique_ptr<WebPage> showTalk()
    {
        std::unique_ptr<WebPage> page = showSlide(fileUrl("Talk.kestova/page/index.html"));
        EXPECT_EQ(page->loadStatus().state, WebLoadStatus::State::loaded);
        return page;
    }
};

} // namespace kestova::test
