#include "actions/action_trust.h"
#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/package_entry.h"
#include "inspector/profile_list.h"
#include "inspector/route_row.h"
#include "inspector/slide_actions_list.h"
#include "model/deck_json.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_panel.h"
#include "sheets/action_trust_review.h"
#include "sheets/web_check_sheet.h"
#include "support/drawn_text.h"
#include "support/wait.h"
#include "ui/inspector_rows.h"

#include "app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace kestova {
namespace {

using testing::numberedDeck;
using testing::waitForAlert;
using testing::writeDeckPackage;

// The bidirectional controls and marks a name may hold.
const QList<QChar> controls{u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066',
                            u'\u2067', u'\u2068', u'\u2069', u'\u200E', u'\u200F', u'\u061C'};

// Names as people write them in right-to-left scripts, and as a hostile
// deck or file could.
QStringList names()
{
    const QString board = QStringLiteral("\u05DC\u05D5\u05D7");
    QStringList names{
        QStringLiteral("\u05E2\u05D3\u05DB\u05D5\u05DF ") + board,
        QStringLiteral("\u0633\u062D\u0628 500"),
        QStringLiteral("Refresh ") + board,
        board + QStringLiteral(" dashboard"),
        QStringLiteral("2024 ") + board,
        QStringLiteral("\u0661\u0662 \u0633\u062D\u0628"),
    };
    for (const QChar control : controls) {
        names.append(control + QStringLiteral("Refresh") + control + QStringLiteral(" dashboard"));
        names.append(control + board + control + QStringLiteral(" 12 Refresh") + control);
    }
    return names;
}

QString withoutControls(QString text)
{
    text.removeIf([](QChar c) { return controls.contains(c); });
    return text;
}

QString sortedLetters(const QString &text)
{
    QString letters = text;
    letters.removeIf([](QChar c) { return c.isSpace(); });
    std::sort(letters.begin(), letters.end());
    return letters;
}

// Where the text `widget` draws begins.
qreal textLeft(QWidget &widget)
{
    qreal left = widget.width();
    for (const test::DrawnLine &line : test::drawnLines(widget))
        left = std::min(left, line.left);
    return left;
}

// Why `widget` does not show `pattern`, a sentence of the program's with
// `quoted` standing for "%1", as a reader must see it: every line beginning
// at `left`, the program's words in order from the left, and `quoted` (less
// its controls) whole where "%1" stands. Empty when it does.
std::string misreading(QWidget &widget, const QString &pattern, const QString &quoted, qreal left)
{
    QStringList read;
    for (const test::DrawnLine &line : test::drawnLines(widget)) {
        if (std::abs(line.left - left) > 0.5) {
            return "\"" + line.text.toStdString() + "\" begins at " + std::to_string(line.left) +
                   ", not at " + std::to_string(left);
        }
        read.append(line.text);
    }
    const QString shown = read.join(u' ').simplified();
    const qsizetype at = pattern.indexOf(QStringLiteral("%1"));
    const QString before = pattern.left(at).simplified();
    const QString after = pattern.mid(at + 2).simplified();
    const std::string reads = "reads \"" + shown.toStdString() + "\"";
    if (!shown.startsWith(before) || !shown.endsWith(after) ||
        shown.size() < before.size() + after.size())
        return reads;
    const QString middle = shown.sliced(before.size(), shown.size() - before.size() - after.size());
    if (sortedLetters(middle) != sortedLetters(withoutControls(quoted)))
        return reads + ": the name is not whole between its marks";
    return {};
}

// Called with each widget that shows a sentence of the program's, the
// sentence with "%1" where the text it quotes stands, and that text.
using Look = std::function<void(QWidget &widget, const QString &pattern, const QString &quoted)>;

QLabel *alertLabel(QMessageBox *alert, const char *name)
{
    auto *label = alert->findChild<QLabel *>(QLatin1String(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
}

// The trust review, as a deck window shows it when presenting begins.
void showTrustReview(const QString &name, const Look &look)
{
    SlideAction action;
    action.name = name;
    action.request.urlString = QStringLiteral("http://127.0.0.1:8080/refresh");
    action.request.useProfileCookies = true;
    action.autoRun = true;
    const testing::TrustReviewShown review(action);
    ASSERT_TRUE(review.alert() && review.alert()->isVisible());
    QLabel *label = review.messageLabel();
    ASSERT_TRUE(label);
    look(*label,
         QStringLiteral("They act with the sign-ins of this deck's web pages and browser "
                        "profiles. Allow them only if you trust whoever made the deck.\n\n"
                        "\u2022 \u201C%1\u201D sends GET to 127.0.0.1 with the profile's "
                        "cookies (runs by itself)"),
         name);
}

// The application's alert for a folder called `name`.kestova that holds no
// deck.
void showOpenError(const QString &name, const Look &look)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString file = name + QStringLiteral(".kestova");
    const QString path = QDir(dir.path()).filePath(file);
    ASSERT_TRUE(QDir().mkpath(path));
    KestovaApplication app(&settings);
    app.start({path});
    QMessageBox *alert = waitForAlert();
    ASSERT_TRUE(alert);
    {
        const auto answer = qScopeGuard([alert] { alert->accept(); });
        if (QLabel *label = alertLabel(alert, "qt_msgbox_label"))
            look(*label, QStringLiteral("The document \u201C%1\u201D could not be opened."), file);
    }

    // Beside another, the reasons name each.
    const QString other = QDir(dir.path()).filePath(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(other));
    app.start({path, other});
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    const auto answer = qScopeGuard([alert] { alert->accept(); });
    const QString notADeck =
        QStringLiteral("Not a Kestova deck package (a folder holding deck.json)");
    if (QLabel *label = alertLabel(alert, "qt_msgbox_informativelabel")) {
        look(*label,
             QStringLiteral("\u201C%1\u201D: ") + notADeck +
                 QStringLiteral(" \u201COther\u201D: ") + notADeck,
             file);
    }
}

// The deck window's alert when Save As to `name`.kestova cannot write the
// user's own file `name`.pdf that the package holds in its folder "a".
void showSaveError(const QString &name, const Look &look)
{
    QTemporaryDir dir;
    const QString package = writeDeckPackage(dir.path(), QStringLiteral("Talk"), numberedDeck(2));
    const QString own = name + QStringLiteral(".pdf");
    ASSERT_TRUE(QDir(package).mkpath(QStringLiteral("a")));
    QFile file(QDir(package).filePath(QStringLiteral("a/") + own));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();
    PackageError error;
    auto document = DeckDocument::open(package, &error);
    ASSERT_TRUE(document) << error.message.toStdString();
    DeckWindow window(std::move(document));
    window.show();
    injectDiskFault([own](DiskStep step, const QString &path) {
        return step == DiskStep::write && path.endsWith(u'/' + own) ? ENOSPC : 0;
    });
    const auto healed = qScopeGuard([] { injectDiskFault({}); });
    const QString target = name + QStringLiteral(".kestova");
    std::optional<bool> saved;
    window.saveAsTo(QDir(dir.path()).filePath(target), [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    ASSERT_FALSE(*saved);
    QMessageBox *alert = waitForAlert(&window);
    ASSERT_TRUE(alert);
    const auto answer = qScopeGuard([alert] { alert->accept(); });
    if (QLabel *label = alertLabel(alert, "qt_msgbox_label"))
        look(*label, QStringLiteral("The document \u201C%1\u201D could not be saved."), target);
    if (QLabel *label = alertLabel(alert, "qt_msgbox_informativelabel")) {
        look(*label,
             QStringLiteral("The file \u201C%1\u201D in the package could not be saved. The disk "
                            "is full."),
             QStringLiteral("a/") + own);
    }
}

SlideAction actionNamed(const QString &name)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = name;
    return action;
}

Deck deckWith(const SlideAction &action)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.actions = {action};
    Deck deck = newDeck();
    deck.slides = {slide};
    return deck;
}

// The presenter panel's chip for an action called `name`.
void showPresenterChip(const QString &name, const Look &look)
{
    PresentationState state;
    DeckDocument document(deckWith(actionNamed(name)));
    QWidget deckWindow;
    auto *panel = new PresenterPanel(&state, &document, &deckWindow);
    state.setEditorOpen(false);
    panel->show();
    const QList<ActionChip *> &chips = panel->actionGrid()->chips();
    ASSERT_EQ(chips.size(), 1);
    // Room to spare, so that every name is drawn whole: where a name is cut
    // is not in question here.
    chips.first()->resize(chips.first()->sizeHint() + QSize(60, 0));
    look(*chips.first(), QStringLiteral("%1"), name);
}

// The dialog asking whether to delete a browser profile called `name`.
void showProfileDeletion(const QString &name, const Look &look)
{
    Deck deck = newDeck();
    deck.browserProfiles = {{QUuid::createUuid(), name}};
    DeckDocument document(deck);
    ProfileList profiles(&document);
    profiles.show();
    profiles.requestDeletion(deck.browserProfiles.first().id);
    QMessageBox *dialog = profiles.deletionDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    if (QLabel *label = alertLabel(dialog, "qt_msgbox_label"))
        look(*label, QStringLiteral("Delete profile \u201C%1\u201D?"), name);
}

// The inspector's route row of a slide that goes next to a slide titled
// `name`.
void showRouteRow(const QString &name, const Look &look)
{
    Deck deck = numberedDeck(2);
    deck.slides[1].title = name;
    deck.slides[0].nextSlideAction = uuidText(deck.slides[1].id);
    DeckDocument document(deck);
    RouteRow row(&document);
    row.setSlide(document.deck().slides.first());
    row.resize(272, row.sizeHint().height());
    row.show();
    look(*row.menuRow(),
         QStringLiteral("\u2192 2. %1\nWhere \u201CNext\u201D goes from this slide"), name);
}

// The web check's row for the fifth slide, titled `name`.
void showWebCheckRow(const QString &name, const Look &look)
{
    QWidget sheet;
    auto *row = new WebCheckRow(
        {QUuid::createUuid(), 4, name, QUrl(QStringLiteral("https://example.test/")), {}}, {},
        &sheet);
    row->resize(400, row->sizeHint().height());
    sheet.show();
    look(*row->heading(), QStringLiteral("05  %1"), name);
}

// The tool tip on screen.
QWidget *shownToolTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"qtooltip_label" && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The inspector's list of the actions of a slide that holds `action` alone,
// `width` wide.
struct InspectorList
{
    InspectorList(const SlideAction &action, int width)
        : document(deckWith(action)), list(new SlideActionsList(&document, &window))
    {
        list->setPresentationState(&state);
        list->setSlide(document.deck().slides.first());
        window.resize(width + 40, 300);
        list->resize(width, 260);
        window.show();
    }

    DeckDocument document;
    PresentationState state;
    QWidget window;
    SlideActionsList *list;
};

// The inspector's row for an action called `name`.
void showInspectorRow(const QString &name, const Look &look)
{
    const InspectorList inspector(actionNamed(name), 272);
    ASSERT_EQ(inspector.list->rows().size(), 1);
    look(*inspector.list->rows().first(), QStringLiteral("%1"), name);
}

// The inspector row's result line, and its tool tip, when the action's
// method is `name` followed by " GET": no server is asked.
void showInspectorResult(const QString &name, const Look &look)
{
    SlideAction action = actionNamed(QStringLiteral("Refresh"));
    action.request.urlString = QStringLiteral("http://127.0.0.1:9/refresh");
    action.request.method = name + QStringLiteral(" GET");
    const InspectorList inspector(action, 560);
    ASSERT_EQ(inspector.list->rows().size(), 1);
    QLabel *result = inspector.list->rows().first()->resultLine();
    inspector.list->rows().first()->runButton()->click();
    KESTOVA_WAIT_TRUE(result->isVisible(), test::expectedWaitMs);
    const QString pattern = QStringLiteral("\"%1\" isn't a valid HTTP method");
    look(*result, pattern, action.request.method);

    QToolTip::showText(result->mapToGlobal(QPoint()), result->toolTip(), result);
    const auto hidden = qScopeGuard([] { QToolTip::hideText(); });
    QWidget *tip = nullptr;
    KESTOVA_WAIT_TRUE(tip = shownToolTip(), test::expectedWaitMs);
    look(*tip, pattern, action.request.method);
}

TEST(SentenceDirection, TheProgramsWordsReadInOrderWhateverScriptANameIsWrittenIn)
{
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    const std::vector<std::pair<const char *, std::function<void(const QString &, const Look &)>>>
        widgets{
            {"trust review", showTrustReview},
            {"open error", showOpenError},
            {"save error", showSaveError},
            {"presenter chip", showPresenterChip},
            {"inspector row", showInspectorRow},
            {"inspector result", showInspectorResult},
            {"profile deletion", showProfileDeletion},
            {"route row", showRouteRow},
            {"web check row", showWebCheckRow},
        };
    for (const auto &[widget, show] : widgets) {
        SCOPED_TRACE(widget);
        // Where each of the widget's texts begins for a name of Latin letters.
        QList<qreal> lefts;
        show(QStringLiteral("Refresh"), [&lefts](QWidget &shown, const QString &, const QString &) {
            lefts.append(textLeft(shown));
        });
        ASSERT_FALSE(lefts.isEmpty());
        const QStringList all = names();
        for (const QString &name : all) {
            SCOPED_TRACE(name.toStdString());
            qsizetype index = 0;
            show(name, [&](QWidget &shown, const QString &pattern, const QString &quoted) {
                // The first name, wholly right to left, for people to look at.
                if (name == all.first()) {
                    testing::saveForReview(shown, QStringLiteral("direction-%1-%2")
                                                      .arg(QLatin1String(widget))
                                                      .arg(index)
                                                      .replace(u' ', u'-'));
                }
                EXPECT_EQ(misreading(shown, pattern, quoted, lefts.value(index++)), "");
            });
            EXPECT_EQ(index, lefts.size());
        }
    }
}

} // namespace
} // namespace kestova
