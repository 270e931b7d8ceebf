#include "package_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include <sys/time.h>

using namespace kestova;

namespace {

const QString previewProgram = QStringLiteral(PREVIEW_PROGRAM);

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The one line a successful run prints: the path of the preview file.
QString printedPath(const ProgramRun &run)
{
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardOutput.endsWith('\n'));
    EXPECT_EQ(run.standardOutput.count('\n'), 1);
    return QString::fromLocal8Bit(run.standardOutput).trimmed();
}

QString previewPage(const PackageFixture &fixture)
{
    const QString path = printedPath(fixture.run(previewProgram, {fixture.packagePath()}));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Preview.html"))) << path.toStdString();
    return QString::fromUtf8(fileContent(path));
}

QJsonObject deckWithSlides(const QJsonArray &slides)
{
    return {{QStringLiteral("slides"), slides}};
}

} // namespace

TEST(PreviewProgram, AnswersWithThePackagePdfWithoutReadingTheDeck)
{
    PackageFixture fixture;
    fixture.writeFile(QStringLiteral("QuickLook/Preview.pdf"), "%PDF-1.4\n%%EOF\n");

    const QString path = printedPath(fixture.run(previewProgram, {fixture.packagePath()}));

    EXPECT_EQ(QFileInfo(path), QFileInfo(fixture.packagePath() + "/QuickLook/Preview.pdf"));
    EXPECT_TRUE(fixture.temporaryEntries().isEmpty());
}

TEST(PreviewProgram, WritesTheExactPageOfATwoSlideDeckIntoANewPrivateFolder)
{
    PackageFixture fixture;
    const QJsonArray cards{
        QJsonObject{{"label", "Pricing <beta>"}, {"subtitle", "Plans & tiers"}},
        QJsonObject{{"label", "Docs"}},
    };
    fixture.writeDeck({
        {"title", "Q3 \"Launch\" <Review>"},
        {"theme", "editorial"},
        {"slides",
         QJsonArray{
             QJsonObject{{"layout", "decisions"},
                         {"eyebrow", "Choose & go"},
                         {"title", "Where next?"},
                         {"subtitle", QStringLiteral("Pick one \u2014 it's yours")},
                         {"links", cards}},
             QJsonObject{{"layout", "web"},
                         {"position", "left"},
                         {"url", "https://example.com/search?q=a&lang=en"},
                         {"notes", "not shown"}},
         }},
    });
    const QByteArray golden =
        fileContent(QStringLiteral(QUICKLOOK_FIXTURES_DIR "/two-slide-deck.html"));
    const QRegularExpression folderName(QStringLiteral(
        "^KestovaQuickLook-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const auto othersMayEnter = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

    QStringList folders;
    for (int request = 0; request < 2; ++request) {
        const QString path = printedPath(fixture.run(previewProgram, {fixture.packagePath()}));
        const QFileInfo folder(QFileInfo(path).path());
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Preview.html"));
        EXPECT_EQ(folder.dir().absolutePath(), QDir(fixture.previewFoldersPath()).absolutePath());
        EXPECT_TRUE(folderName.match(folder.fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(folder.permissions() & othersMayEnter, QFile::Permissions());
        EXPECT_EQ(fileContent(path), golden);
        folders.append(folder.fileName());
    }
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_EQ(fixture.temporaryEntries().size(), 2);
}

TEST(PreviewProgram, ShowsADeckWithoutSlidesAsOnePlaceholder)
{
    const std::vector<std::pair<QJsonObject, QString>> cases{
        {{}, "Kestova Deck"},
        {{{"title", ""}}, ""},
        {{{"title", "Roadmap"}}, "Roadmap"},
    };
    for (const auto &[deck, title] : cases) {
        SCOPED_TRACE(title.toStdString());
        PackageFixture fixture;
        fixture.writeDeck(deck);
        const QString page = previewPage(fixture);
        const QString eyebrow = deck.contains("title") ? title : QString();
        EXPECT_TRUE(page.endsWith("<body>\n  <div class=\"deck-title\">" + title +
                                  "</div>\n  <section class=\"slide\">\n"
                                  "  <div class=\"count\">1 / 1</div>\n"
                                  "  <p class=\"eyebrow\">" +
                                  eyebrow +
                                  "</p>\n  <h1>Untitled slide</h1>\n  \n  \n  \n</section>\n"
                                  "</body>\n</html>"))
            << page.toStdString();
    }
}

TEST(PreviewProgram, ShowsEachSlidesMediaByItsLayout)
{
    const QByteArray png = pngBytes(QSize(3, 2), Qt::red);
    const QByteArray jpeg = jpegBytes(QSize(3, 2), Qt::blue);
    const QByteArray gif("GIF89a\x01\x00\x01\x00");
    const auto base64 = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64());
    };
    std::vector<std::pair<QJsonObject, QString>> cases{
        {{{"layout", "title"}, {"url", "https://example.com/"}}, ""},
        {{{"layout", "callout"}}, ""},
        {{{"layout", "webFull"}}, "<div class=\"media\">Web slide</div>"},
        {{{"layout", "webLeft"}, {"url", "https://example.com/a?b=1&c=2"}},
         "<div class=\"media\">https://example.com/a?b=1&amp;c=2</div>"},
        {{{"layout", "split"}, {"position", 7}, {"url", "https://example.org"}},
         "<div class=\"media\">https://example.org</div>"},
        // The address as stored, not as it is parsed.
        {{{"layout", "web"}, {"url", "HTTPS://Example.COM/Path?q=A"}},
         "<div class=\"media\">HTTPS://Example.COM/Path?q=A</div>"},
        {{{"layout", "image"}}, "<div class=\"media\">Image slide</div>"},
        {{{"layout", "image"}, {"imageData", base64(png)}},
         "<div class=\"media\"><img src=\"data:image/png;base64," + base64(png) + "\"></div>"},
        {{{"layout", "image"}, {"imageFile", mediaName(jpeg, "jpg")}},
         "<div class=\"media\"><img src=\"data:image/jpeg;base64," + base64(jpeg) + "\"></div>"},
        {{{"layout", "image"}, {"imageData", base64(gif)}},
         "<div class=\"media\"><img src=\"data:image/jpeg;base64," + base64(gif) + "\"></div>"},
    };
    // Bytes of every length modulo three, also where the page's Base64
    // goes out in pieces (48 KiB at a time) and ends past a piece.
    for (const qsizetype size : {1, 2, 49151, 49152, 49153, 98306}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) % 251);
        cases.push_back({{{"layout", "image"}, {"imageData", base64(bytes)}},
                         "<div class=\"media\"><img src=\"data:image/jpeg;base64," + base64(bytes) +
                             "\"></div>"});
    }
    PackageFixture fixture;
    fixture.writeFile("media/" + mediaName(jpeg, "jpg"), jpeg);
    QJsonArray slides;
    for (const auto &[slide, media] : cases)
        slides.append(slide);
    fixture.writeDeck(deckWithSlides(slides));

    const QStringList sections = previewPage(fixture).split("<section class=\"slide\">");
    ASSERT_EQ(sections.size(), qsizetype(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sections[i + 1].contains("<h1>Untitled slide</h1>\n  \n  " + cases[i].second +
                                             "\n  \n</section>"))
            << sections[i + 1].toStdString();
    }
}

// A package without its own PDF (written by hand, by another program or by
// an older version) shows a web slide's address without the password a
// browser would sign in with, whatever form the address has.
TEST(PreviewProgram, ShowsWebAddressesWithoutTheirPasswords)
{
    const std::pair<QString, QString> cases[] = {
        {"https://alice:SECRETPW@demo.example.com/dashboard",
         "https://alice@demo.example.com/dashboard"},
        {"http:alice:SECRETPW@127.0.0.1:8080/x", "http:alice@127.0.0.1:8080/x"},
        {"http:/alice:SECRETPW@127.0.0.1/x", "http:/alice@127.0.0.1/x"},
        {"http:///alice:SECRETPW@127.0.0.1/x", "http:///alice@127.0.0.1/x"},
        {"HTTPS:////alice:SECRETPW@Example.COM/x", "HTTPS:////alice@Example.COM/x"},
        {"http://alice:SE%40CRET:PW@[::1]:8080/x?q=a:b@c", "http://alice@[::1]:8080/x?q=a:b@c"},
        {"http:alice:SE@CRET@127.0.0.1/x", "http:alice@127.0.0.1/x"},
        {"wss:alice:SECRETPW@example.com", "wss:alice@example.com"},
        {"ws://alice:SECRETPW@example.com/socket", "ws://alice@example.com/socket"},
        // The user's part ends at its first ':', encoded or not, in every
        // scheme, a mistyped one too.
        {"http://alice%3ASECRETPW@127.0.0.1:8080/x", "http://alice@127.0.0.1:8080/x"},
        {"https:alice%3aSE:CRET@example.com", "https:alice@example.com"},
        {"htp:alice:SECRETPW@example.com/x", "htp:alice@example.com/x"},
        {"custom:///alice%3ASECRETPW@c", "custom:///alice@c"},
        {"http://alice@example.com/x", "http://alice@example.com/x"},
        {"mailto:alice@example.com", "mailto:alice@example.com"},
        {"file:page/index.html", "file:page/index.html"},
    };
    QJsonArray slides;
    for (const auto &[address, shown] : cases)
        slides.append(QJsonObject{{"layout", "web"}, {"url", address}});
    PackageFixture fixture;
    fixture.writeDeck(deckWithSlides(slides));

    const QString page = previewPage(fixture);
    EXPECT_FALSE(page.contains(u"SECRET")) << page.toStdString();
    for (const auto &[address, shown] : cases)
        EXPECT_TRUE(page.contains("<div class=\"media\">" + shown + "</div>"))
            << shown.toStdString();
}

TEST(PreviewProgram, ReportsWhatIsWrongOnOneLineAndWritesNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(const PackageFixture &)> setUp;
        QStringList arguments; // the package is added unless empty
        int exitCode;
        QString message;
    };
    const std::vector<Case> cases{
        {"no deck.json",
         [](const PackageFixture &) {},
         {},
         1,
         "\"deck.json\" cannot be read: No such file or directory"},
        {"wrong-typed key",
         [](const PackageFixture &f) {
             f.writeDeck(deckWithSlides({QJsonObject{{"title", "Fine"}, {"imageFill", 1}}}));
         },
         {},
         1,
         "deck.json: slides[0].imageFill must be true or false"},
        {"not JSON",
         [](const PackageFixture &f) { f.writeFile("deck.json", "{\"slides\": ["); },
         {},
         1,
         "deck.json is not valid JSON"},
        {"too many arguments",
         [](const PackageFixture &) {},
         {"second"},
         2,
         "expected the arguments PACKAGE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture fixture;
        c.setUp(fixture);
        const ProgramRun run =
            fixture.run(previewProgram, QStringList{fixture.packagePath()} + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.standardOutput.isEmpty());
        const QString error = QString::fromLocal8Bit(run.standardError);
        EXPECT_TRUE(error.startsWith("kestova-quicklook-preview: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
        EXPECT_TRUE(fixture.temporaryEntries().isEmpty());
    }
}

TEST(PreviewProgram, NeverFollowsASymbolicLinkInsideThePackage)
{
    const QByteArray png = pngBytes(QSize(2, 2), Qt::green);
    const QString name = mediaName(png, "png");
    const QJsonObject imageDeck =
        deckWithSlides({QJsonObject{{"layout", "image"}, {"imageFile", name}}});
    struct Case
    {
        const char *name;
        std::function<void(const PackageFixture &)> setUp;
        QString inPage;       // for a page that was written
        QString errorMessage; // for a refused request
    };
    const std::vector<Case> cases{
        {"media file",
         [&](const PackageFixture &f) {
             f.writeDeck(imageDeck);
             f.linkFile("media/" + name, f.writeOutsideFile(name, png));
         },
         "Image slide",
         {}},
        {"media folder",
         [&](const PackageFixture &f) {
             f.writeDeck(imageDeck);
             f.linkFile("media", QFileInfo(f.writeOutsideFile(name, png)).path());
         },
         "Image slide",
         {}},
        {"Preview.pdf",
         [&](const PackageFixture &f) {
             f.writeDeck(imageDeck);
             f.linkFile("QuickLook/Preview.pdf", f.writeOutsideFile("Preview.pdf", "%PDF-1.4\n"));
         },
         "Image slide",
         {}},
        {"QuickLook folder",
         [&](const PackageFixture &f) {
             f.writeDeck(imageDeck);
             const QString pdf = f.writeOutsideFile("Preview.pdf", "%PDF-1.4\n");
             f.linkFile("QuickLook", QFileInfo(pdf).path());
         },
         "Image slide",
         {}},
        {"deck.json",
         [&](const PackageFixture &f) {
             f.linkFile("deck.json",
                        f.writeOutsideFile("deck.json", QJsonDocument(imageDeck).toJson()));
         },
         {},
         "\"deck.json\" cannot be read: it is a symbolic link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture fixture;
        c.setUp(fixture);
        const ProgramRun run = fixture.run(previewProgram, {fixture.packagePath()});
        if (!c.errorMessage.isEmpty()) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(QString::fromLocal8Bit(run.standardError).contains(c.errorMessage))
                << run.standardError.toStdString();
            continue;
        }
        const QString path = printedPath(run);
        EXPECT_TRUE(path.startsWith(fixture.previewFoldersPath())) << path.toStdString();
        const QString page = QString::fromUtf8(fileContent(path));
        EXPECT_TRUE(page.contains(c.inPage));
        EXPECT_FALSE(page.contains(QString::fromLatin1(png.toBase64())));
    }
}

TEST(PreviewProgram, KeepsItsPagesInTheUsersFoldersAndRemovesThoseOlderThanADay)
{
    const auto now = QDateTime::currentDateTime();
    const auto folderName = [] {
        return "KestovaQuickLook-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    };
    for (const bool runtimeFolder : {true, false}) {
        SCOPED_TRACE(runtimeFolder ? "run-time folder" : "cache folder");
        PackageFixture fixture;
        if (!runtimeFolder)
            fixture.dropRuntimeFolder();
        fixture.writeDeck(deckWithSlides({QJsonObject{{"title", "One"}}}));
        const QDir folders(fixture.previewFoldersPath());
        ASSERT_TRUE(folders.mkpath("."));
        const QString old = folderName();
        const QString fresh = folderName();
        const QString foreign = QStringLiteral("Notes");
        const QString linked = folderName();
        for (const auto &[name, age] : {std::pair{old, 25}, {fresh, 23}, {foreign, 48}}) {
            ASSERT_TRUE(folders.mkpath(name + "/media"));
            QFile page(folders.filePath(name + "/Preview.html"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.close();
            const auto seconds = now.addSecs(-age * 3600).toSecsSinceEpoch();
            const timeval times[2]{{seconds, 0}, {seconds, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(folders.filePath(name)).constData(), times), 0);
        }
        // An old folder reached through a link is not the program's own.
        const QString outside = fixture.writeOutsideFile("kept.txt", "kept");
        ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), folders.filePath(linked)));

        const QString path = printedPath(fixture.run(previewProgram, {fixture.packagePath()}));

        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).dir().absolutePath(), folders.absolutePath());
        EXPECT_TRUE(QDir(fixture.temporaryPath()).isEmpty());
        const QStringList left = folders.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_FALSE(left.contains(old));
        EXPECT_TRUE(left.contains(fresh));
        EXPECT_TRUE(QFileInfo::exists(folders.filePath(fresh + "/Preview.html")));
        EXPECT_TRUE(left.contains(foreign));
        EXPECT_TRUE(left.contains(linked));
        EXPECT_EQ(fileContent(outside), "kept");
        EXPECT_EQ(left.size(), 4);
    }
}
