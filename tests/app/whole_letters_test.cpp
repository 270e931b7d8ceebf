#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "app/notes_drawer.h"
#include "stage/callout_layout.h"
#include "stage/decisions_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/image_layout.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/title_layout.h"
#include "stage/web_layout.h"
#include "ui/theme_style.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"
#include "support/drawn_text.h"
#include "support/wait.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSplitter>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// What shows of `widget` in its window, in its own coordinates.
QRectF shownRect(const QWidget *widget)
{
    QRectF shown = widget->rect();
    for (const QWidget *outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        shown &= QRectF(widget->mapFrom(outer, QPoint(0, 0)), QSizeF(outer->size()));
        if (outer->isWindow())
            break;
    }
    return shown;
}

// The title and the eyebrow line a slide's view shows, found through the
// text block of a layout that shares the slide with a page or an image.
struct TextViews
{
    QWidget *title = nullptr;
    EyebrowView *eyebrow = nullptr;
};

TextViews textViews(SlideLayoutView *view)
{
    if (auto *web = qobject_cast<WebLayout *>(view))
        view = web->textBlock();
    else if (auto *image = qobject_cast<ImageLayout *>(view))
        view = image->textPane();
    if (auto *title = qobject_cast<TitleLayout *>(view))
        return {title->titleView(), title->eyebrow()};
    if (auto *callout = qobject_cast<CalloutLayout *>(view))
        return {callout->titleView(), callout->eyebrow()};
    if (auto *decisions = qobject_cast<DecisionsLayout *>(view))
        return {decisions->titleView(), decisions->eyebrow()};
    return {};
}

// Every run of text `widget` draws shows whole or not at all: no letter is
// cut at the edges of what shows of it. (A field draws the line beyond its
// last where the two meet, but no ink of it shows.)
void expectWholeLetters(QWidget *widget)
{
    // A glyph's box is whole pixels, rounded outwards.
    const QRectF shown = shownRect(widget).adjusted(-1, -1, 1, 1);
    for (const test::DrawnRun &run : test::drawnRuns(*widget)) {
        const QRectF ink =
            QFontMetricsF(run.font).tightBoundingRect(run.text).translated(run.origin);
        EXPECT_TRUE(shown.contains(ink) || !shown.intersects(ink))
            << "\"" << run.text.toStdString() << "\" drawn at " << ink.x() << "," << ink.y() << " "
            << ink.width() << "×" << ink.height() << " where " << shown.x() << "," << shown.y()
            << " " << shown.width() << "×" << shown.height() << " shows";
    }
}

// The lines drawn of `text`, each of whole words, or ending in "…" where the
// text is cut; the text whole when no line ends so.
void expectWholeWordsOrEllipsis(const QList<test::DrawnLine> &lines, const QString &text)
{
    ASSERT_FALSE(lines.isEmpty()) << "nothing of \"" << text.toStdString() << "\" drawn";
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")));
    qsizetype next = 0;
    bool cut = false;
    for (const test::DrawnLine &line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        ASSERT_FALSE(cut) << "a line after the cut";
        const QString rest = words.mid(next).join(u' ');
        cut = line.text.endsWith(QChar(0x2026));
        const QString stem = cut ? line.text.chopped(1).trimmed() : line.text;
        ASSERT_TRUE(rest.startsWith(stem)) << "not the text that follows: " << rest.toStdString();
        const qsizetype covered = stem.isEmpty() ? 0 : stem.split(u' ').size();
        if (!cut) {
            ASSERT_GT(covered, 0);
            ASSERT_TRUE(rest.size() == stem.size() || rest.at(stem.size()) == u' ')
                << "a word cut without \"…\"";
        }
        next += std::max<qsizetype>(covered, 1);
        // A word cut by width ends its line; the next line goes on after it.
        if (cut && line.text != lines.last().text)
            cut = false;
    }
    if (!lines.last().text.endsWith(QChar(0x2026))) {
        EXPECT_EQ(next, words.size()) << "the text stops without \"…\"";
    }
}

class WholeLettersTest : public EditorLayoutFixture
{
protected:
    // A window as small as it can be, its sidebar and inspector as wide as
    // they go and the notes drawer open: the smallest stage there is.
    void openNarrowest(const Deck &deck)
    {
        open(deck);
        m_window->resize(m_window->minimumSize());
        editor()->splitter()->setSizes(
            {EditorLayout::navigatorMaximumWidth, 0, EditorLayout::inspectorMaximumWidth});
        KESTOVA_WAIT_EQ(m_window->size(), m_window->minimumSize(), test::expectedWaitMs);
    }

    Stage *stage() const { return editor()->stage(); }
};

Deck everyLayoutDeck(const QString &title, const QString &eyebrow)
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Talk");
    deck.slides.clear();
    const auto add = [&](SlideLayout layout, SlidePosition position) {
        Slide slide = newSlide(layout);
        slide.position = position;
        slide.title = title;
        slide.eyebrow = eyebrow;
        // Notes keep the notes drawer open under the stage.
        slide.notes = QStringLiteral("Say who Alice is.");
        deck.slides.append(slide);
    };
    add(SlideLayout::regular, SlidePosition::full);
    add(SlideLayout::callout, SlidePosition::full);
    add(SlideLayout::decisions, SlidePosition::full);
    for (const SlideLayout layout : {SlideLayout::web, SlideLayout::image}) {
        for (const SlidePosition position : {SlidePosition::left, SlidePosition::right,
                                             SlidePosition::topBottom, SlidePosition::inText})
            add(layout, position);
    }
    return deck;
}

} // namespace

// The title and the eyebrow line of every layout and position, shown or
// edited, at the narrowest stage: only whole letters, a title wrapped
// between words, and "…" where something is cut.
TEST_F(WholeLettersTest, TitlesAndEyebrowsAtTheNarrowestStageShowWholeLetters)
{
    const struct
    {
        const char *name;
        QString title;
        QString eyebrow;
    } texts[] = {
        {"the issue's title", QStringLiteral("Alice's board"),
         QStringLiteral("Live product demo board")},
        {"a word wider than any column",
         QStringLiteral("Supercalifragilisticexpialidocious roadmap"), QStringLiteral("Quarterly")},
        {"more lines than a pane has room for",
         QStringLiteral("What every team in the company shipped this quarter, what it "
                        "learned on the way and what the next one will bring"),
         QStringLiteral("Quarterly review")},
    };
    for (const Theme theme : {Theme::clinical, Theme::editorial}) {
        for (const auto &text : texts) {
            Deck deck = everyLayoutDeck(text.title, text.eyebrow);
            deck.theme = theme;
            openNarrowest(deck);
            const ThemeStyle &style = themeStyle(theme);
            for (qsizetype index = 0; index < deck.slides.size(); ++index) {
                const Slide &slide = deck.slides.at(index);
                state()->goTo(index, false);
                for (const InspectorFocus focus : {InspectorFocus::deck, InspectorFocus::slide}) {
                    const bool editing = focus == InspectorFocus::slide;
                    SCOPED_TRACE(rawValue(theme).toStdString() + ", " + text.name + ", " +
                                 rawValue(slide.layout).toStdString() + " " +
                                 rawValue(slide.position).toStdString() +
                                 (editing ? ", edited" : ", shown"));
                    editor()->setInspectorFocus(focus);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    ASSERT_TRUE(editor()->notesDrawer()->isVisible());
                    const TextViews views = textViews(stage()->renderer()->layoutView());
                    ASSERT_TRUE(views.title && views.eyebrow);
                    ASSERT_TRUE(views.title->isVisible());
                    expectWholeLetters(views.title);
                    expectWholeLetters(views.eyebrow);
                    const QString eyebrow =
                        EyebrowTextField::displayText(text.eyebrow, style.eyebrowUppercase);
                    expectWholeWordsOrEllipsis(test::drawnLines(*views.eyebrow), eyebrow);
                    // A field being edited wraps a long word where it must.
                    if (!editing)
                        expectWholeWordsOrEllipsis(test::drawnLines(*views.title), text.title);
                    if (index == 3 && !editing)
                        saveForReview(*stage(), QStringLiteral("narrowest-web-left-") +
                                                    rawValue(theme) + QLatin1Char('-') +
                                                    QString::number(&text - texts));
                }
            }
            delete m_window;
        }
    }
}
